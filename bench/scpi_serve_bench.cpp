// pll-ctl serve's round trip over the loopback, beside its floors. One blocking client sends a line and
// reads the answer line:
// - EchoFloor: a minimal asio server, a process of its own, that sends each line back; the cost of the
//   loopback, the sockets and the two processes' wake-ups, which no server can go below;
// - ServeIdn, ServeFreqOpc: pll-ctl --simulate serve as a process of its own, with "*IDN?" and with
//   "FREQ …;*OPC?" (a new frequency every time, so each message is a whole eleven-packet write);
// - InProcessWrite: pll-ctl write's own request in this process (computePress, then the operations
//   layer's write on a simulated board), what FREQ adds over a message that sends nothing.
// Targets: ServeIdn within 1.5 x EchoFloor; ServeFreqOpc within EchoFloor + 1.1 x InProcessWrite.
// Each server's CPU time per round trip (server_cpu_us, from /proc) is beside the wall time: on a loaded
// machine the wall time is mostly the scheduler's, the CPU time stays what the server itself spends.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/board_link.h"
#include "link/simulated_board.h"
#include "ops/operations.h"
#include "ops/request.h"

extern char** environ;

namespace {

using asio::ip::tcp;

class Client {
  public:
    explicit Client(unsigned short port) : socket_(io_) {
        for (int attempt = 0; attempt < 200; ++attempt) {
            asio::error_code ec;
            socket_.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
            if (!ec) break;
            socket_.close();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        socket_.set_option(tcp::no_delay(true));
    }
    std::string roundTrip(const std::string& line) {
        asio::write(socket_, asio::buffer(line));
        const std::size_t n = asio::read_until(socket_, buffer_, '\n');
        std::string answer(asio::buffers_begin(buffer_.data()), asio::buffers_begin(buffer_.data()) + n);
        buffer_.consume(n);
        return answer;
    }

  private:
    asio::io_context io_;
    tcp::socket socket_;
    asio::streambuf buffer_;
};

/// The CPU time (user and system) process `pid` has used so far, in seconds: what a server spends on
/// its side of the round trips, which the machine's other load changes far less than the wall time.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// Reports the server's CPU time per round trip of the loop just run.
void serverCpu(benchmark::State& state, pid_t pid, double before) {
    state.counters["server_cpu_us"] =
        benchmark::Counter((cpuSeconds(pid) - before) * 1e6 / static_cast<double>(state.iterations()));
}

unsigned short freePort() {
    asio::io_context io;
    tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

/// The floor: each line sent back as it came, one connection, in a process of its own as serve is, so both
/// pay the same wake-up of another process on each side of the loopback.
class EchoServer {
  public:
    EchoServer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        port_ = acceptor_.local_endpoint().port();
        pid_ = fork();
        if (pid_ != 0) return;
        io_.notify_fork(asio::execution_context::fork_child);
        asio::error_code ec;
        tcp::socket s = acceptor_.accept(ec);
        if (ec) _exit(1);
        s.set_option(tcp::no_delay(true));
        asio::streambuf b;
        for (;;) {
            const std::size_t n = asio::read_until(s, b, '\n', ec);
            if (ec) _exit(0);
            asio::write(s, asio::buffer(b.data(), n), ec);
            if (ec) _exit(0);
            b.consume(n);
        }
    }
    ~EchoServer() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    unsigned short port() const { return port_; }
    pid_t pid() const { return pid_; }

  private:
    asio::io_context io_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    pid_t pid_ = 0;
};

/// pll-ctl --simulate serve on a free port, ended by SIGTERM.
class ServeProcess {
  public:
    ServeProcess() : port_(freePort()) {
        const std::string listen = "127.0.0.1:" + std::to_string(port_);
        std::vector<std::string> args{PLL_CTL_PATH, "--simulate", "serve", "--listen", listen};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn(&pid_, PLL_CTL_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServeProcess() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    unsigned short port() const { return port_; }
    pid_t pid() const { return pid_; }

  private:
    unsigned short port_;
    pid_t pid_ = 0;
};

void BM_EchoFloor(benchmark::State& state) {
    EchoServer server;
    Client client(server.port());
    const double cpu = cpuSeconds(server.pid());
    for (auto _ : state) benchmark::DoNotOptimize(client.roundTrip("*IDN?\n"));
    serverCpu(state, server.pid(), cpu);
}
BENCHMARK(BM_EchoFloor)->UseRealTime();

void BM_ServeIdn(benchmark::State& state) {
    ServeProcess server;
    Client client(server.port());
    if (client.roundTrip("*IDN?\n").rfind("pll-panel,", 0) != 0) state.SkipWithError("no *IDN? answer");
    const double cpu = cpuSeconds(server.pid());
    for (auto _ : state) benchmark::DoNotOptimize(client.roundTrip("*IDN?\n"));
    serverCpu(state, server.pid(), cpu);
}
BENCHMARK(BM_ServeIdn)->UseRealTime();

void BM_ServeFreqOpc(benchmark::State& state) {
    ServeProcess server;
    Client client(server.port());
    const std::string lines[] = {"FREQ 2450.7 MHZ;*OPC?\n", "FREQ 2412.5 MHZ;*OPC?\n"};
    int i = 0;
    const double cpu = cpuSeconds(server.pid());
    for (auto _ : state) {
        if (client.roundTrip(lines[i ^= 1]) != "1\n") {
            state.SkipWithError("FREQ not done");
            break;
        }
    }
    serverCpu(state, server.pid(), cpu);
}
BENCHMARK(BM_ServeFreqOpc)->UseRealTime();

class Quiet final : public boardlink::MessageSink {
  public:
    void showMessage(const std::string&, const std::string& = {}) override {}
};
class NoEnd final : public boardlink::ProgramEnd {
  public:
    void endProgram(int) override {}
};

void BM_InProcessWrite(benchmark::State& state) {
    boardlink::SimulatedBoard board;
    Quiet messages;
    NoEnd end;
    const std::vector<std::pair<std::string, std::string>> given[] = {{{"fout", "2450,7"}},
                                                                      {{"fout", "2412,5"}}};
    int i = 0;
    for (auto _ : state) {
        // A link per request, as the server makes one.
        boardlink::BoardLink link(board, messages, end);
        ops::Operations operations(link, messages);
        const ops::Press press = ops::computePress(given[i ^= 1]);
        if (!operations.writeData(press.plan).ok()) {
            state.SkipWithError("write not done");
            break;
        }
    }
}
BENCHMARK(BM_InProcessWrite)->UseRealTime();

}  // namespace
