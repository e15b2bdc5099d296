#pragma once
// pll-ctl serve's TCP server, on standalone asio in one thread, over one shared Instrument:
// - SCPI over a raw socket (VISA's TCPIP::host::port::SOCKET), one Session per connection;
// - VXI-11 (VISA's TCPIP::host::INSTR, what a client opens with its default settings): the core channel,
//   one Session per link (vxi11.h), found by clients through the portmapper on port 111, which the server
//   either answers itself or registers with (the system's rpcbind).
// The board's requests run one at a time because the thread carries them out in turn; an idle or slow
// client holds nothing but its socket.
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "app/scpi/scpi_parser.h"
#include "app/scpi/scpi_session.h"

namespace scpi {

/// Where the server listens: "127.0.0.1:5025", "0.0.0.0:5025", "[::]:5025", "localhost:5025".
struct ListenAddress {
    std::string host;
    unsigned short port = 0;
};
/// The address, or nullopt for text that is not HOST:PORT with a port 0..65535 (0: any free port).
std::optional<ListenAddress> parseListenAddress(std::string_view text);

/// How VXI-11 clients find the core channel's port.
enum class Portmapper {
    /// Own when port 111 can be bound, else registered with the portmapper that holds it.
    Automatic,
    /// Answer the portmapper's GETPORT on port 111 here (binding it needs root or CAP_NET_BIND_SERVICE).
    Own,
    /// Register with the system's portmapper (rpcbind) on the loopback's port 111: SET at start, UNSET at
    /// the end.
    Register,
    /// Neither: no VXI-11 at all.
    Off,
};
/// "auto", "own", "rpcbind", "off"; nullopt for any other text.
std::optional<Portmapper> parsePortmapper(std::string_view text);

struct ServerOptions {
    ListenAddress listen{"127.0.0.1", 5025};
    /// The VXI-11 core channel's port on the same host; 0: any free port (the portmapper tells clients).
    unsigned short vxi11Port = 0;
    Portmapper portmapper = Portmapper::Automatic;
    /// Connections at once; one more is closed at once with nothing sent.
    std::size_t maxConnections = 16;
    /// Answers waiting to be sent to a client that reads none; past it an answer is dropped (-410).
    std::size_t maxPendingOutput = 64 * 1024;
};

/// Serves `instrument` until SIGINT or SIGTERM (Ctrl+C on Windows), then closes every connection. Logs one
/// line per connection, refusal and board error to `log`. True after a signal; false, with the reason in
/// `failure`, when the address cannot be listened on.
bool serve(Instrument& instrument, const ServerOptions& options, std::ostream& log, std::string& failure);

}  // namespace scpi
