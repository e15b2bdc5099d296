/*
 * Runs a single-threaded asio server that takes raw SCPI, VXI-11 core and portmapper connections
 * and hands each socket to a Stream subclass. Server::listen binds the SCPI acceptor and, unless
 * the portmapper option is Off, the VXI-11 one, then either binds port 111 itself or registers
 * with the system portmapper. Server::run starts the accept chains, waits for SIGINT or SIGTERM,
 * and after io_.run returns undoes any registration. Each Stream owns its socket, keeps one read
 * outstanding and sends in order; Server keeps it alive in connections_ until Stream::close
 * reports back through Server::closed. ScpiStream cuts bytes into lines for a Session, while
 * RpcStream cuts them into RPC records for an answer callback.
 */
#include "app/scpi/scpi_server.h"

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <charconv>
#include <chrono>
#include <csignal>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "app/scpi/onc_rpc.h"
#include "app/scpi/vxi11.h"

namespace scpi {
namespace {

using asio::ip::tcp;

// IPv6 addresses get brackets so that a port can follow them: ::1 becomes "[::1]", which
// endpointText turns into "[::1]:5025".
std::string hostText(const asio::ip::address& a) {
    return a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
}

std::string endpointText(const tcp::endpoint& e) {
    return hostText(e.address()) + ":" + std::to_string(e.port());
}

class Server;

/// What a listening port serves.
enum class Service { Scpi, Vxi11, Portmapper };

/// One TCP connection: its reads in turn and its writes in order. A service makes sense of the bytes.
class Stream : public std::enable_shared_from_this<Stream> {
  public:
    Stream(Server& server, tcp::socket socket, std::string name, Service service)
        : server_(server), socket_(std::move(socket)), name_(std::move(name)), service_(service) {}
    virtual ~Stream() = default;
    // read takes shared_from_this, so start may only be called once the stream is owned by a
    // shared_ptr, as admit does.
    void start() { read(); }
    void close();
    const std::string& name() const { return name_; }
    Service service() const { return service_; }

  protected:
    /// The bytes a read brought.
    virtual void received(std::string_view bytes) = 0;
    /// Sends `bytes` after what is still being sent.
    void send(std::string_view bytes);
    // Queued plus in-flight bytes; ScpiStream::answer checks this against maxPendingOutput before
    // it adds another answer.
    std::size_t pending() const { return output_.size() + writing_.size(); }
    bool closed() const { return closed_; }
    Server& server_;

  private:
    void read();
    void write();

    tcp::socket socket_;
    std::string name_;
    Service service_;
    // One buffer serves every read: received must use its bytes before returning, because the next
    // read is started only afterwards and overwrites them.
    std::array<char, 4096> buffer_{};
    std::string output_;   ///< bytes not yet handed to the socket
    std::string writing_;  ///< the bytes being written now
    bool closed_ = false;
};

/// SCPI over a raw socket: lines in, answer lines out.
class ScpiStream final : public Stream {
  public:
    // The base is built first, so it gets a copy of name before the Session takes it by move.
    ScpiStream(Server& server, tcp::socket socket, std::string name, Instrument& instrument)
        : Stream(server, std::move(socket), name, Service::Scpi), session_(instrument, std::move(name)) {}

  private:
    void received(std::string_view bytes) override;
    void answer(const std::string& text);

    Session session_;
    LineInput input_;
};

/// ONC RPC over TCP: call records in, reply records out.
class RpcStream final : public Stream {
  public:
    using Answer = std::function<std::optional<std::string>(std::string_view)>;
    // maxRecord bounds one RPC record. channel is null for the portmapper, whose callback needs no
    // state; for VXI-11 the callback refers to *channel, which channel_ keeps alive as long as the
    // stream.
    RpcStream(Server& server, tcp::socket socket, std::string name, Service service, std::size_t maxRecord,
              std::unique_ptr<vxi11::Channel> channel, Answer answer)
        : Stream(server, std::move(socket), std::move(name), service),
          records_(maxRecord),
          channel_(std::move(channel)),
          answer_(std::move(answer)) {}

  private:
    void received(std::string_view bytes) override;

    rpc::RecordReader records_;
    std::unique_ptr<vxi11::Channel> channel_;
    Answer answer_;
};

/// A bounded blocking exchange with the loopback's portmapper, on an io_context of its own: the reply
/// record to `call`, or nullopt when none came within two seconds.
std::optional<std::string> askSystemPortmapper(const std::string& call) {
    // Every handler runs on this thread inside run_for, which is why the lambdas may capture these
    // locals by reference.
    asio::io_context io(1);
    tcp::socket socket(io);
    const std::string marked = rpc::markRecord(call);
    rpc::RecordReader records(4096);
    std::array<char, 512> buffer{};
    std::optional<std::string> reply;
    // Re-arms itself until one whole record has come or the reader refuses the bytes; only the
    // first record is kept.
    std::function<void()> readMore = [&] {
        socket.async_read_some(asio::buffer(buffer), [&](const asio::error_code& ec, std::size_t n) {
            if (ec) return;
            const bool fine = records.feed(std::string_view(buffer.data(), n), [&](std::string_view r) {
                if (!reply) reply = std::string(r);
            });
            if (fine && !reply) readMore();
        });
    };
    // Connect, write and read each start in the previous step's completion, so a failure at any
    // step simply leaves reply empty.
    socket.async_connect(
        {asio::ip::make_address("127.0.0.1"), rpc::kPortmapperPort}, [&](const asio::error_code& ec) {
            if (ec) return;
            asio::async_write(socket, asio::buffer(marked), [&](const asio::error_code& e, std::size_t) {
                if (!e) readMore();
            });
        });
    // Returns once no work remains or two seconds have passed, whichever comes first; reply holds
    // whatever record had arrived by then.
    io.run_for(std::chrono::seconds(2));
    return reply;
}

// Every handler runs on the one thread inside io_.run, so connections_, the counts and the
// acceptors are touched without locking.
class Server {
  public:
    // The acceptors and the signal set take io_, which is declared before them and so is already
    // built.
    Server(Instrument& instrument, const ServerOptions& options, std::ostream& log)
        : device_(instrument, options.maxPendingOutput),
          instrument_(instrument),
          options_(options),
          log_(log),
          scpi_(io_),
          vxi11_(io_),
          portmapper_(io_),
          signals_(io_, SIGINT, SIGTERM) {}

    // Resolves the host passively with a numeric port and binds SCPI to the first result. failure
    // is filled only on a fatal error; a VXI-11 problem that still lets SCPI serve is reported
    // through the line listenVxi11 returns.
    bool listen(std::string& failure) {
        asio::error_code ec;
        tcp::resolver resolver(io_);
        const auto found = resolver.resolve(options_.listen.host, std::to_string(options_.listen.port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service, ec);
        if (ec || found.empty()) {
            failure = options_.listen.host + ": " + ec.message();
            return false;
        }
        const tcp::endpoint endpoint = found.begin()->endpoint();
        if (!open(scpi_, endpoint, true, failure)) return false;
        std::string vxi11Line;
        if (options_.portmapper != Portmapper::Off) {
            vxi11Line = listenVxi11(endpoint.address(), failure);
            // listenVxi11 also returns an empty line on failure, so only a non-empty failure stops
            // listening.
            if (!failure.empty()) return false;
        }
        // The bound endpoint is read back so that with port 0 the log shows the port the system
        // actually chose.
        const tcp::endpoint bound = scpi_.local_endpoint();
        say("слушаю " + endpointText(bound) + " (VISA: TCPIP::" + hostText(bound.address()) +
            "::" + std::to_string(bound.port()) + "::SOCKET)");
        if (!vxi11Line.empty()) say(vxi11Line);
        return true;
    }

    void run() {
        // The hook captures this, which is why it is cleared again at the end of run.
        instrument_.log = [this](const std::string& line) { say("ошибка платы: " + line); };
        // Closing the acceptors ends their accept chains with operation_aborted, and closing every
        // stream leaves io_ with no work, so io_.run returns.
        signals_.async_wait([this](const asio::error_code& ec, int) {
            if (ec) return;
            say("остановлен сигналом, закрываю подключения: " +
                std::to_string(count(Service::Scpi) + count(Service::Vxi11)));
            asio::error_code ignored;
            for (tcp::acceptor* a : {&scpi_, &vxi11_, &portmapper_}) a->close(ignored);
            // The loop walks a copy because each close calls Server::closed, which erases from
            // connections_.
            for (const auto& c : std::set<std::shared_ptr<Stream>>(connections_)) c->close();
        });
        accept(scpi_, Service::Scpi);
        if (vxi11_.is_open()) accept(vxi11_, Service::Vxi11);
        if (portmapper_.is_open()) accept(portmapper_, Service::Portmapper);
        io_.run();
        // The SET made in listenVxi11 is undone with an UNSET for the same program, version and
        // port; a missing or negative reply is only logged.
        if (registered_) {
            const std::optional<std::string> reply = askSystemPortmapper(rpc::portmapperCall(
                2, rpc::kPmapUnset, vxi11::kCoreProgram, vxi11::kCoreVersion, vxi11_port_));
            if (!reply || !rpc::portmapperBoolean(*reply, 2).value_or(false))
                say("системный portmapper не снял регистрацию VXI-11");
        }
        instrument_.log = nullptr;
    }

    void say(const std::string& line) { log_ << "pll-ctl serve: " << line << '\n' << std::flush; }
    Instrument& instrument() { return instrument_; }
    const ServerOptions& options() const { return options_; }
    // erase returns 0 for a stream that is already gone, so a repeated report logs nothing; the
    // count is taken after the erase.
    void closed(const std::shared_ptr<Stream>& c) {
        if (connections_.erase(c) && c->service() != Service::Portmapper)
            say("отключение " + c->name() + " (открыто " + std::to_string(count(c->service())) + ")");
    }

  private:
    // Each step runs only if the one before it succeeded. On any error the acceptor is closed
    // again, so a later is_open check reads false, and failure names the endpoint.
    bool open(tcp::acceptor& acceptor, const tcp::endpoint& endpoint, bool reuse, std::string& failure) {
        asio::error_code ec;
        acceptor.open(endpoint.protocol(), ec);
        if (!ec && reuse) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            asio::error_code ignored;
            acceptor.close(ignored);
            failure = endpointText(endpoint) + ": " + ec.message();
            return false;
        }
        return true;
    }

    /// The core channel, then the way clients find it: the line to log. Failing to reach a portmapper is
    /// logged, not fatal: the raw socket serves on.
    std::string listenVxi11(const asio::ip::address& host, std::string& failure) {
        // The core channel uses the SCPI host; with port 0 the system picks a port, which is read
        // into vxi11_port_ for the portmapper's answers and for registration.
        if (!open(vxi11_, {host, options_.vxi11Port}, true, failure)) return {};
        vxi11_port_ = vxi11_.local_endpoint().port();
        const std::string resource = "TCPIP::" + hostText(host) + "::INSTR";
        std::string why;
        // Own and Automatic try to bind port 111 here, while Register goes straight to the system
        // portmapper.
        if (options_.portmapper != Portmapper::Register) {
#ifdef _WIN32
            // Windows' SO_REUSEADDR would take the port from a portmapper listening on it.
            constexpr bool reuse = false;
#else
            // Linux's still refuses the port while a portmapper listens on it, and takes it past the
            // TIME_WAIT of a connection this server closed.
            constexpr bool reuse = true;
#endif
            if (open(portmapper_, {host, rpc::kPortmapperPort}, reuse, why)) {
                return "VXI-11 на порту " + std::to_string(vxi11_port_) + ", portmapper на " +
                       endpointText(portmapper_.local_endpoint()) + " (VISA: " + resource + ")";
            }
            // In Automatic mode a failed bind falls through to registration and keeps its reason
            // in why for the log line; in Own mode it is fatal.
            if (options_.portmapper == Portmapper::Own) {
                failure = "portmapper " + why + " (порт 111 требует root или CAP_NET_BIND_SERVICE)";
                return {};
            }
        }
        const std::optional<std::string> reply = askSystemPortmapper(
            rpc::portmapperCall(1, rpc::kPmapSet, vxi11::kCoreProgram, vxi11::kCoreVersion, vxi11_port_));
        // Registration counts only when the reply's boolean reads true; otherwise run sends no
        // UNSET.
        registered_ = reply && rpc::portmapperBoolean(*reply, 1).value_or(false);
        if (registered_) {
            return "VXI-11 на порту " + std::to_string(vxi11_port_) +
                   ", зарегистрирован в системном portmapper (VISA: " + resource + ")";
        }
        // The log line separates a portmapper that refused from no reply at all within two
        // seconds.
        return "VXI-11 на порту " + std::to_string(vxi11_port_) +
               " без portmapper: " + (why.empty() ? "" : why + "; ") +
               (reply ? "системный portmapper отказал в регистрации" : "системного portmapper нет") +
               ", клиенты VISA не найдут TCPIP::…::INSTR";
    }

    std::size_t count(Service s) const {
        return static_cast<std::size_t>(std::count_if(connections_.begin(), connections_.end(),
                                                      [s](const auto& c) { return c->service() == s; }));
    }

    // Re-arms after every accept, including one that failed for another reason, so a single error
    // does not stop the listener; an aborted accept or a closed acceptor ends the chain.
    void accept(tcp::acceptor& acceptor, Service service) {
        acceptor.async_accept([this, &acceptor, service](const asio::error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
            if (!ec) admit(std::move(socket), service);
            accept(acceptor, service);
        });
    }

    void admit(tcp::socket socket, Service service) {
        asio::error_code peerError;
        const tcp::endpoint peer = socket.remote_endpoint(peerError);
        const std::string name = peerError ? "?" : endpointText(peer);
        const bool logged = service != Service::Portmapper;
        // The limit is per service: with maxConnections 16, a 17th SCPI client is closed, while
        // VXI-11 clients are counted on their own.
        if (count(service) >= options_.maxConnections) {
            if (logged) say("отказ " + name + ": уже открыто подключений " + std::to_string(count(service)));
            asio::error_code ignored;
            socket.close(ignored);
            return;
        }
        socket.set_option(tcp::no_delay(true), peerError);
        std::shared_ptr<Stream> c;
        switch (service) {
            case Service::Scpi:
                c = std::make_shared<ScpiStream>(*this, std::move(socket), name, instrument_);
                break;
            case Service::Vxi11: {
                // Each VXI-11 connection gets its own Channel over the shared device_; the
                // reference ch that the callback captures stays valid because channel_ owns the
                // channel for the stream's whole life.
                auto channel = std::make_unique<vxi11::Channel>(device_, "VXI-11 " + name);
                vxi11::Channel& ch = *channel;
                c = std::make_shared<RpcStream>(*this, std::move(socket), "VXI-11 " + name, service,
                                                vxi11::kMaxRecord, std::move(channel),
                                                [&ch](std::string_view record) { return ch.call(record); });
                break;
            }
            case Service::Portmapper:
                // The portmapper program is built now with the current vxi11_port_ and captured by
                // value in the callback.
                c = std::make_shared<RpcStream>(
                    *this, std::move(socket), name, service, 4096, nullptr,
                    [program = rpc::portmapper(vxi11::kCoreProgram, vxi11::kCoreVersion, vxi11_port_)](
                        std::string_view record) { return rpc::answerCall(record, program); });
                break;
        }
        // From here the set owns the stream until Server::closed erases it; pending handlers hold
        // further owners through self.
        connections_.insert(c);
        if (logged) say("подключение " + c->name() + " (открыто " + std::to_string(count(service)) + ")");
        // The connect line is logged before start, so it comes before anything the stream logs.
        c->start();
    }

    // The links outlive every connection, even those the io_context still holds when it goes.
    vxi11::Device device_;
    asio::io_context io_{1};
    Instrument& instrument_;
    ServerOptions options_;
    std::ostream& log_;
    tcp::acceptor scpi_;
    tcp::acceptor vxi11_;
    tcp::acceptor portmapper_;
    asio::signal_set signals_;
    unsigned short vxi11_port_ = 0;
    bool registered_ = false;
    std::set<std::shared_ptr<Stream>> connections_;
};

// closed_ is set first, so a repeated call and any later completion do nothing; the Server is told
// last.
void Stream::close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.closed(shared_from_this());
}

// self keeps the stream alive while a read is pending; the next read starts only after received
// has returned and left the stream open.
void Stream::read() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                if (self->closed_) return;
                                // A client gone mid-line or mid-record sends nothing for it: only whole ones
                                // are carried out.
                                if (ec) return self->close();
                                self->received(std::string_view(self->buffer_.data(), n));
                                if (!self->closed_) self->read();
                            });
}

// The direct write is tried only when nothing is queued or in flight, which keeps bytes in order.
// Example: of 10 bytes the socket takes 6; the other 4 go to output_ and leave through
// async_write.
void Stream::send(std::string_view bytes) {
    if (closed_) return;
    if (writing_.empty() && output_.empty()) {
        // Mostly the socket takes the answer whole at once: no write operation, no completion to run.
        asio::error_code ec;
        if (!socket_.non_blocking()) socket_.non_blocking(true, ec);
        const std::size_t n = ec ? 0 : socket_.write_some(asio::buffer(bytes.data(), bytes.size()), ec);
        // would_block or try_again only means the socket took nothing now; n is 0 and every byte
        // is queued.
        if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return close();
        bytes.remove_prefix(n);
        if (bytes.empty()) return;
    }
    output_.append(bytes);
    write();
}

// At most one async_write is in flight. writing_ holds its bytes for the whole operation because
// asio::buffer only points at them; sends made meanwhile append to output_, and the completion's
// call to write picks them up.
void Stream::write() {
    if (!writing_.empty() || output_.empty() || closed_) return;
    std::swap(writing_, output_);
    output_.clear();
    asio::async_write(socket_, asio::buffer(writing_),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                          self->writing_.clear();
                          if (ec) return self->close();
                          self->write();
                      });
}

// Each complete line runs through the session, and its answer is sent before the next line is
// handled; an over-long line queues -363 through lineDropped.
void ScpiStream::received(std::string_view bytes) {
    input_.feed(
        bytes,
        [this](std::string_view line) {
            if (std::optional<std::string> a = session_.message(line)) answer(*a);
        },
        [this] { session_.lineDropped(); });
}

void ScpiStream::answer(const std::string& text) {
    // A client that sends queries and reads no answers would make the server hold them without end.
    if (pending() + text.size() + 1 > server_.options().maxPendingOutput) {
        session_.answerDropped();
        return;
    }
    // The answer and its LF in one send, so they leave in one segment.
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text).push_back('\n');
    send(line);
}

// Each complete record goes to answer_, and a reply is sent record-marked; nullopt sends nothing.
// The closed check stops records from the same read from being answered after a close.
void RpcStream::received(std::string_view bytes) {
    const bool fine = records_.feed(bytes, [this](std::string_view record) {
        if (closed()) return;
        if (std::optional<std::string> reply = answer_(record)) send(rpc::markRecord(*reply));
    });
    // A record past the bound leaves the stream with no way to find the next one.
    if (!fine) {
        if (service() != Service::Portmapper) server_.say("отказ " + name() + ": запись RPC длиннее предела");
        close();
    }
}

}  // namespace

// The bracketed form takes the host between the brackets and needs ':' right after ']'. Otherwise
// the last colon splits the text, and another colon in the host rejects it, so "::1:5025" must be
// written "[::1]:5025". "[]:80" gives an empty host and is rejected.
std::optional<ListenAddress> parseListenAddress(std::string_view text) {
    ListenAddress a;
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        a.host = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos || text.substr(0, colon).find(':') != std::string_view::npos)
            return std::nullopt;
        a.host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    }
    unsigned port = 0;
    // from_chars takes no sign and must use the whole text: "80x" fails the end check, and "70000"
    // fails the 65535 check.
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (a.host.empty() || portText.empty() || ec != std::errc() || end != portText.data() + portText.size() ||
        port > 65535)
        return std::nullopt;
    a.port = static_cast<unsigned short>(port);
    return a;
}

// Matching is exact and case-sensitive.
std::optional<Portmapper> parsePortmapper(std::string_view text) {
    if (text == "auto") return Portmapper::Automatic;
    if (text == "own") return Portmapper::Own;
    if (text == "rpcbind") return Portmapper::Register;
    if (text == "off") return Portmapper::Off;
    return std::nullopt;
}

// Returns false only when listening fails; after a signal, run returns and the result is true.
bool serve(Instrument& instrument, const ServerOptions& options, std::ostream& log, std::string& failure) {
    Server server(instrument, options, log);
    if (!server.listen(failure)) return false;
    server.run();
    return true;
}

}  // namespace scpi
