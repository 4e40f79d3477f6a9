#include "support/requests.hpp"

namespace kd::test {
namespace {

// Up to the end of the group that `brief` begins in.
std::string take_elements(std::string_view& brief) {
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

}  // namespace

std::string xml(std::string_view brief) {
  return brief.starts_with('<') ? std::string{brief} : take_elements(brief);
}

std::string envelope(std::string_view action, std::string_view arguments, std::string_view action_namespace) {
  const std::string name{action};
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
         name + " xmlns=\"" + std::string{action_namespace} + "\">" + xml(arguments) + "</" + name +
         "></soap:Body></soap:Envelope>\n";
}

Headers soap_headers(std::string_view action, std::string_view action_namespace) {
  return {{"SOAPAction", "\"" + std::string{action_namespace} + std::string{action} + "\""},
          {"Authorization", "Basic YWRtaW46cGFzc3dvcmQ="}};
}

#define DECLARATION "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
#define ENVELOPE_START                                                      \
  "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" " \
  "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "                         \
  "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
#define ENVELOPE_END "Response>\n</soap:Body>\n</soap:Envelope>\n"

const char* const kOutOfMemory = DECLARATION ENVELOPE_START
    "<soap:Body><ErrorOutOfMemoryResponse xmlns=\"http://purenetworks.com/HNAP1/\">\r\n"
    "</ErrorOutOfMemoryResponse>\r\n"
    "<Result>ERROR</Result></soap:Body></soap:Envelope>";

std::string reply_of(std::string_view action, std::string_view brief, std::string_view reply_namespace) {
  const std::string name{action}, elements = name + "Result=" + std::string{brief};
  return DECLARATION ENVELOPE_START "\n<soap:Body>\n<" + name + "Response xmlns=\"" +
         std::string{reply_namespace} + "\">\n" + xml(elements) + "</" + name + ENVELOPE_END;
}

bool is_whole_reply(std::string_view reply) {
  return reply.starts_with(DECLARATION ENVELOPE_START "\n<soap:Body>\n<") && reply.ends_with(ENVELOPE_END);
}

std::string fault_of(std::string_view shown) {
  return DECLARATION ENVELOPE_START
         "\r\n<soap:Body>\r\n<soap:Fault>\r\n<faultcode>soap:Client</faultcode>\r\n"
         "<faultstring>Server did not recognize the value of HTTP Header " +
         std::string{shown} +
         "</faultstring>\r\n<detail />\r\n</soap:Fault>\r\n</soap:Body>\r\n</soap:Envelope>";
}

std::string error_page_of(std::string_view message) {
  const std::string text{message};
  std::string page = "<html><head><title>Document Error: " + text +
                     "</title></head>\r\n\t\t<body><h2>Access Error: " + text + "</h2>\r\n\t\t<p>" + text +
                     "</p></body></html>\r\n";
  page.resize(511);
  return page;
}

std::optional<std::string> between(std::string_view text, std::string_view start, std::string_view end) {
  const std::size_t at = text.find(start);
  const std::size_t until = at == std::string_view::npos ? at : text.find(end, at + start.size());
  if (until == std::string_view::npos) return std::nullopt;
  return std::string{text.substr(at + start.size(), until - at - start.size())};
}

std::string value_in(std::string_view reply, std::string_view element) {
  const std::string name{element};
  return between(reply, "<" + name + ">", "</" + name + ">").value_or("(no " + name + ")");
}

}  // namespace kd::test
