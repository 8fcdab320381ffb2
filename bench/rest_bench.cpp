// The REST relay against a bare GET of the same peer on loopback, call after
// call; then many relay calls at once. Prints one JSON object.
//   rest_bench HOST:PORT PATH CALLS RUNS CONCURRENT

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <chrono>
#include <future>
#include <iostream>
#include <string>
#include <vector>

#include "src/propresenter/rest_relay.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Peer {
  std::string host;  // "127.0.0.1:PORT"
  std::string path;
  sockaddr_in address{};
};

// One plain GET, written and read with blocking sockets; the same request
// text the relay sends. Returns the number of bytes received.
std::size_t bare_get(const Peer& peer) {
  const std::string request = "GET /" + peer.path + " HTTP/1.1\r\nHost: " + peer.host +
                              "\r\nConnection: close\r\nUser-Agent: Veloriant-Desktop\r\n\r\n";
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  std::size_t received = 0;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer.address), sizeof peer.address) ==
          0 &&
      ::write(socket, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buffer[8192];
    for (ssize_t n; (n = ::read(socket, buffer, sizeof buffer)) > 0;)
      received += static_cast<std::size_t>(n);
  }
  ::close(socket);
  return received;
}

std::future<shell::Result<nlohmann::json>> relay_get(const shell::Runtime& runtime,
                                                     const Peer& peer) {
  auto answer = std::make_shared<std::promise<shell::Result<nlohmann::json>>>();
  auto future = answer->get_future();
  boost::asio::co_spawn(runtime.executor(),
                        propresenter::propresenter_rest_get(runtime, peer.host, peer.path),
                        [answer](std::exception_ptr failure, shell::Result<nlohmann::json> result) {
                          answer->set_value(failure ? shell::fail("threw") : std::move(result));
                        });
  return future;
}

double microseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(fraction * values.size()))];
}

// Everything at once, each on its own connection; how many answered with a value.
int concurrent_relay_calls(const shell::Runtime& runtime, const Peer& peer, int count) {
  std::vector<std::future<shell::Result<nlohmann::json>>> calls;
  for (int i = 0; i < count; ++i)
    calls.push_back(relay_get(runtime, peer));
  int answered = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  for (auto& call : calls) {
    if (call.wait_until(deadline) == std::future_status::ready && call.get().ok())
      ++answered;
  }
  return answered;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: rest_bench HOST:PORT PATH CALLS RUNS CONCURRENT\n";
    return 2;
  }
  Peer peer{argv[1], argv[2]};
  const auto colon = peer.host.rfind(':');
  peer.address.sin_family = AF_INET;
  peer.address.sin_port = htons(static_cast<std::uint16_t>(std::stoi(peer.host.substr(colon + 1))));
  inet_pton(AF_INET, peer.host.substr(0, colon).c_str(), &peer.address.sin_addr);
  const int calls = std::stoi(argv[3]);
  const int runs = std::stoi(argv[4]);
  const int concurrent = std::stoi(argv[5]);

  // A thousand connections at once need more descriptors than the usual 1024.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  shell::Runtime runtime;
  std::cout << "{\"runs\":[";
  for (int run = 0; run < runs; ++run) {
    std::vector<double> bare, relay;
    int failures = 0;
    // Alternating blocks, so that both see the same load.
    for (int block = 0; block < 10; ++block) {
      for (int i = 0; i < calls / 10; ++i) {
        const auto start = Clock::now();
        failures += bare_get(peer) == 0;
        bare.push_back(microseconds_since(start));
      }
      for (int i = 0; i < calls / 10; ++i) {
        const auto start = Clock::now();
        failures += !relay_get(runtime, peer).get().ok();
        relay.push_back(microseconds_since(start));
      }
    }
    std::cout << (run ? "," : "") << "{\"bare_p50\":" << percentile(bare, 0.5)
              << ",\"bare_p99\":" << percentile(bare, 0.99)
              << ",\"relay_p50\":" << percentile(relay, 0.5)
              << ",\"relay_p99\":" << percentile(relay, 0.99) << ",\"failures\":" << failures
              << "}";
  }
  std::cout << "],\"concurrent\":" << concurrent
            << ",\"answered\":" << concurrent_relay_calls(runtime, peer, concurrent) << "}\n";
}
