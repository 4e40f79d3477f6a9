// What the fuzz targets share: one extender for all executions, the ways to ask it, and what has to hold
// however hostile the input was. Whatever does not hold ends the process, which is what a fuzzer looks for.
#pragma once

#include <string>
#include <string_view>

#include "module/port.hpp"
#include "support/device.hpp"

// The smallest web server: a request and what was answered.
struct kd::port::Request {
  Method method = Method::post;
  std::string_view soap_action;
  std::string_view authorization = "Basic YWRtaW46cGFzc3dvcmQ=";
  std::string_view body = {};
  std::uint64_t length = body.size();
  std::string reply = {};
  int status = 0;
  bool refused = false;
};

namespace kd::fuzz {

// Ends the process when `holds` is false.
void demand(bool holds, const char* what, std::string_view detail = {});

// Text that no input may get into a command that the module runs. The dictionary knows it.
inline constexpr std::string_view kTaint = "$(taint)";

// A started extender on which every action finds what it reads, the same for each execution. At an
// execution's end nothing may be open, and no command or path may have been formed by the input.
class Extender {
 public:
  Extender();
  ~Extender();
  Extender(const Extender&) = delete;
  Extender& operator=(const Extender&) = delete;

  // Answers a request, demands a complete answer, and ends its connection.
  void serve(port::Request& request);
  // The same for an action without arguments.
  void ask(std::string_view action);

  test::Device& device;
};

// Takes what lies before the next "\n--\n" off the front of the input: one of the texts that a seed holds.
std::string_view take_part(std::string_view& input);

}  // namespace kd::fuzz
