// The texts of requests and replies.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kd::test {

inline constexpr const char* kCore = "http://purenetworks.com/HNAP1/";
inline constexpr const char* kExtenderA = "http://kelda.example/HNAPExt/Extender/";
inline constexpr const char* kExtenderB = "http://corvane.example/HNAPExt/Extender/";

// Elements in short, up to the end of the group that `brief` begins in.
inline std::string take_elements(std::string_view& brief) {
  std::string all;
  while (!brief.empty() && brief.front() != '}') {
    const std::size_t end = brief.find_first_of("={");
    const std::string name{brief.substr(0, end)};
    const bool is_group = brief[end] == '{';
    brief.remove_prefix(end + 1);
    std::string inside =
        is_group ? take_elements(brief) : std::string{brief.substr(0, brief.find_first_of("|}"))};
    brief.remove_prefix(is_group ? 1 : inside.size());
    if (is_group && !inside.empty()) inside.insert(0, "\n");
    all += "<" + name + ">" + inside + "</" + name + ">\n";
    if (brief.starts_with('|')) brief.remove_prefix(1);
  }
  return all;
}

// Elements in short, "Name=text|Group{Name=text|...}", each on a line of its own. XML itself stays as it is.
inline std::string xml(std::string_view brief) {
  return brief.starts_with('<') ? std::string{brief} : take_elements(brief);
}

// A whole envelope around one action element, with its namespace.
inline std::string envelope(const std::string& action, std::string_view arguments,
                            const std::string& action_namespace) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
         action + " xmlns=\"" + action_namespace + "\">" + xml(arguments) + "</" + action +
         "></soap:Body></soap:Envelope>\n";
}

using Headers = std::vector<std::pair<std::string, std::string>>;
// SOAPAction, and the credentials admin:password.
inline Headers soap_headers(const std::string& action, const std::string& action_namespace) {
  return {{"SOAPAction", "\"" + action_namespace + action + "\""},
          {"Authorization", "Basic YWRtaW46cGFzc3dvcmQ="}};
}

#define DECLARATION "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
#define ENVELOPE_START                                                      \
  "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" " \
  "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "                         \
  "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
#define ENVELOPE_END "Response>\n</soap:Body>\n</soap:Envelope>\n"

inline constexpr const char* kOutOfMemory = DECLARATION ENVELOPE_START
    "<soap:Body><ErrorOutOfMemoryResponse xmlns=\"http://purenetworks.com/HNAP1/\">\r\n"
    "</ErrorOutOfMemoryResponse>\r\n"
    "<Result>ERROR</Result></soap:Body></soap:Envelope>";

// The whole reply, in short: the result, then the elements behind it ("OK|Status=IDLE").
inline std::string reply_of(const std::string& action, const std::string& brief,
                            const std::string& reply_namespace = kCore) {
  return DECLARATION ENVELOPE_START "\n<soap:Body>\n<" + action + "Response xmlns=\"" + reply_namespace +
         "\">\n" + xml(action + "Result=" + brief) + "</" + action + ENVELOPE_END;
}
inline bool is_whole_reply(std::string_view reply) {
  return reply.starts_with(DECLARATION ENVELOPE_START "\n<soap:Body>\n<") && reply.ends_with(ENVELOPE_END);
}

// The fault that shows so much of the action.
inline std::string fault_of(const std::string& shown) {
  return DECLARATION ENVELOPE_START
         "\r\n<soap:Body>\r\n<soap:Fault>\r\n<faultcode>soap:Client</faultcode>\r\n"
         "<faultstring>Server did not recognize the value of HTTP Header " +
         shown + "</faultstring>\r\n<detail />\r\n</soap:Fault>\r\n</soap:Body>\r\n</soap:Envelope>";
}

// The page of 511 bytes, NUL bytes at its end.
inline std::string error_page_of(const std::string& message) {
  std::string page = "<html><head><title>Document Error: " + message +
                     "</title></head>\r\n\t\t<body><h2>Access Error: " + message + "</h2>\r\n\t\t<p>" +
                     message + "</p></body></html>\r\n";
  page.resize(511);
  return page;
}

// The text behind `start`, up to `end`; nothing when it is not there.
inline std::optional<std::string> between(std::string_view text, std::string_view start,
                                          std::string_view end) {
  const std::size_t at = text.find(start);
  const std::size_t until = at == std::string_view::npos ? at : text.find(end, at + start.size());
  if (until == std::string_view::npos) return std::nullopt;
  return std::string{text.substr(at + start.size(), until - at - start.size())};
}
// The text of the first such element.
inline std::string value_in(std::string_view reply, const std::string& element) {
  return between(reply, "<" + element + ">", "</" + element + ">").value_or("(no " + element + ")");
}

}  // namespace kd::test
