#include "app/scpi/scpi_server.h"

#include <array>
#include <asio.hpp>
#include <charconv>
#include <csignal>
#include <deque>
#include <memory>
#include <set>
#include <string>

namespace scpi {
namespace {

using asio::ip::tcp;

std::string endpointText(const tcp::endpoint& e) {
    const asio::ip::address a = e.address();
    return (a.is_v6() ? "[" + a.to_string() + "]" : a.to_string()) + ":" + std::to_string(e.port());
}

class Server;

class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(Server& server, tcp::socket socket, std::string name);
    void start() { read(); }
    void close();
    const std::string& name() const { return session_.name(); }

  private:
    void read();
    void received(std::string_view bytes);
    void answer(const std::string& text);
    void write();

    Server& server_;
    tcp::socket socket_;
    Session session_;
    LineInput input_;
    std::array<char, 4096> buffer_{};
    std::string output_;   ///< answers not yet handed to the socket
    std::string writing_;  ///< the answers being written now
    bool closed_ = false;
};

class Server {
  public:
    Server(Instrument& instrument, const ServerOptions& options, std::ostream& log)
        : instrument_(instrument),
          options_(options),
          log_(log),
          acceptor_(io_),
          signals_(io_, SIGINT, SIGTERM) {}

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
        acceptor_.open(endpoint.protocol(), ec);
        if (!ec) acceptor_.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor_.bind(endpoint, ec);
        if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        if (ec) {
            failure = endpointText(endpoint) + ": " + ec.message();
            return false;
        }
        const tcp::endpoint bound = acceptor_.local_endpoint();
        const std::string host =
            bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
        say("слушаю " + endpointText(bound) + " (VISA: TCPIP::" + host + "::" + std::to_string(bound.port()) +
            "::SOCKET)");
        return true;
    }

    void run() {
        instrument_.log = [this](const std::string& line) { say("ошибка платы: " + line); };
        signals_.async_wait([this](const asio::error_code& ec, int) {
            if (ec) return;
            say("остановлен сигналом, закрываю подключения: " + std::to_string(connections_.size()));
            asio::error_code ignored;
            acceptor_.close(ignored);
            for (const auto& c : std::set<std::shared_ptr<Connection>>(connections_)) c->close();
        });
        accept();
        io_.run();
        instrument_.log = nullptr;
    }

    void say(const std::string& line) { log_ << "pll-ctl serve: " << line << '\n' << std::flush; }
    Instrument& instrument() { return instrument_; }
    const ServerOptions& options() const { return options_; }
    void closed(const std::shared_ptr<Connection>& c) {
        if (connections_.erase(c))
            say("отключение " + c->name() + " (открыто " + std::to_string(connections_.size()) + ")");
    }

  private:
    void accept() {
        acceptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
            if (!ec) {
                asio::error_code peerError;
                const tcp::endpoint peer = socket.remote_endpoint(peerError);
                const std::string name = peerError ? "?" : endpointText(peer);
                if (connections_.size() >= options_.maxConnections) {
                    say("отказ " + name + ": уже открыто подключений " + std::to_string(connections_.size()));
                    asio::error_code ignored;
                    socket.close(ignored);
                } else {
                    socket.set_option(tcp::no_delay(true), peerError);
                    auto c = std::make_shared<Connection>(*this, std::move(socket), name);
                    connections_.insert(c);
                    say("подключение " + name + " (открыто " + std::to_string(connections_.size()) + ")");
                    c->start();
                }
            }
            accept();
        });
    }

    asio::io_context io_;
    Instrument& instrument_;
    ServerOptions options_;
    std::ostream& log_;
    tcp::acceptor acceptor_;
    asio::signal_set signals_;
    std::set<std::shared_ptr<Connection>> connections_;
};

Connection::Connection(Server& server, tcp::socket socket, std::string name)
    : server_(server), socket_(std::move(socket)), session_(server.instrument(), std::move(name)) {}

void Connection::close() {
    if (closed_) return;
    closed_ = true;
    asio::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_.closed(shared_from_this());
}

void Connection::read() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                                if (self->closed_) return;
                                // A client gone mid-line sends nothing for that line: only whole lines reach
                                // the session.
                                if (ec) return self->close();
                                self->received(std::string_view(self->buffer_.data(), n));
                                if (!self->closed_) self->read();
                            });
}

void Connection::received(std::string_view bytes) {
    input_.feed(
        bytes,
        [this](std::string_view line) {
            if (std::optional<std::string> a = session_.message(line)) answer(*a);
        },
        [this] {
            session_.error(kInputBufferOverrun,
                           "строка длиннее " + std::to_string(LineInput::kMaxLine) + " байт");
        });
}

void Connection::answer(const std::string& text) {
    // A client that sends queries and reads no answers would make the server hold them without end.
    if (output_.size() + writing_.size() + text.size() > server_.options().maxPendingOutput) {
        session_.error(kQueryInterrupted, "ответ не прочитан");
        return;
    }
    output_ += text;
    output_ += '\n';
    write();
}

void Connection::write() {
    if (!writing_.empty() || output_.empty() || closed_) return;
    writing_ = std::exchange(output_, {});
    asio::async_write(socket_, asio::buffer(writing_),
                      [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                          self->writing_.clear();
                          if (ec) return self->close();
                          self->write();
                      });
}

}  // namespace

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
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (a.host.empty() || portText.empty() || ec != std::errc() || end != portText.data() + portText.size() ||
        port > 65535)
        return std::nullopt;
    a.port = static_cast<unsigned short>(port);
    return a;
}

bool serve(Instrument& instrument, const ServerOptions& options, std::ostream& log, std::string& failure) {
    Server server(instrument, options, log);
    if (!server.listen(failure)) return false;
    server.run();
    return true;
}

}  // namespace scpi
