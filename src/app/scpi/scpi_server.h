#pragma once
// pll-ctl serve's TCP server: SCPI over a raw socket (VISA's TCPIP::host::port::SOCKET), one Session per
// connection over one shared Instrument, on standalone asio in one thread. The board's requests run one at
// a time because the thread carries them out in turn; an idle or slow client holds nothing but its socket.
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

struct ServerOptions {
    ListenAddress listen{"127.0.0.1", 5025};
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
