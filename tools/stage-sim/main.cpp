// stage-sim: serves a slide deck the way the presentation program's stage
// display and REST interface do, on 127.0.0.1 only.

#include <charconv>
#include <iostream>
#include <optional>
#include <string_view>

#include "deck.h"
#include "server.h"

namespace {

// The defaults named here repeat the initial values in Options, and the option and command names
// repeat the strings compared in main() and read_commands(), so a change to one needs the other.
constexpr std::string_view usage = R"(usage: stage-sim [options]

Serves ws://127.0.0.1:PORT/stagedisplay, GET /v1/status/slide and its stream
GET /v1/status/slide?chunked=true (one update per slide change) on 127.0.0.1.
Prints "listening 127.0.0.1:PORT" as the first line once the port is bound.

  --port N          port to listen on (default 49186; 0 picks a free port)
  --password TEXT   stage-display password (default "propresenter")
  --slides FILE     slides, one per paragraph, paragraphs separated by blank lines
                    (default: a short built-in deck)
  --interval-ms N   advance to the next slide every N ms (default 3000; 0 = never)
  --rate N          also push N slide messages per second to every client (default 0):
                    the current slide again, unless --stamp
  --stamp           those messages carry "<number> <send time, microseconds since
                    the epoch>" as the next slide's text
  --commands        read commands on standard input, one a line, each answered
                    with "done COMMAND" once it is carried out:
                      close-and-hold     send every client a Close, then keep its
                                         connection open without reading it
                      refuse-next-login  answer the next login "Invalid Password"
                    and print "client authed after N" and "client gone after N"
                    when a client authenticates or leaves (N: the number of the
                    last stamped message sent)
  --no-api          answer every /v1/ path with 404, as ProPresenter before 7.9
  --help            show this text
)";

// Accepts text only if all of it is a number that fits the type. For unsigned short, "80" gives
// 80, while "70000" is out of range and "80x" stops before the end, so both give nothing, as do an
// empty text, a leading space and, for the unsigned types used here, a minus sign.
template <class Number>
std::optional<Number> parse_number(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Writes to standard error, which keeps standard output free for the listening line, and returns
// the exit status that main() passes on.
int refuse(std::string_view message) {
  std::cerr << "stage-sim: " << message << "\n" << usage;
  return 2;
}

}  // namespace

// Reads options left to right over the defaults, so the last value of a repeated option wins, and
// --help or the first bad option ends the program before a port is opened.
int main(int argc, char** argv) {
  stage_sim::Options options;
  options.slides = stage_sim::default_slides();
  for (int i = 1; i < argc; ++i) {
    std::string_view option = argv[i];
    if (option == "--help") {
      std::cout << usage;
      return 0;
    }
    if (option == "--stamp") {
      options.stamp = true;
      continue;
    }
    if (option == "--commands") {
      options.commands = true;
      continue;
    }
    if (option == "--no-api") {
      options.no_api = true;
      continue;
    }
    // Options without a value were handled above, so a lone last word is either one lacking its
    // value or an unknown one; the message covers both.
    if (i + 1 >= argc)
      return refuse(std::string(option) + " needs a value or is unknown");
    // Takes the next argument whatever it looks like: --password --stamp sets the password to
    // "--stamp".
    std::string_view value = argv[++i];
    if (option == "--port") {
      auto port = parse_number<unsigned short>(value);
      if (!port)
        return refuse("--port takes a number from 0 to 65535");
      options.port = *port;
    } else if (option == "--password") {
      options.password = value;
    } else if (option == "--slides") {
      auto slides = stage_sim::load_slides(std::string(value));
      if (!slides)
        return refuse("cannot read any slide from " + std::string(value));
      options.slides = std::move(*slides);
    } else if (option == "--interval-ms") {
      auto interval = parse_number<unsigned>(value);
      if (!interval)
        return refuse("--interval-ms takes a number");
      options.interval = std::chrono::milliseconds(*interval);
    } else if (option == "--rate") {
      auto rate = parse_number<unsigned>(value);
      if (!rate)
        return refuse("--rate takes a number");
      options.rate = *rate;
    } else {
      return refuse("unknown option " + std::string(option));
    }
  }
  // The server keeps a reference to options, which lives here until serve() returns.
  return stage_sim::serve(options);
}
