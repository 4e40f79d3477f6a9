#include "harness.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/flags.hpp"
#include "base/text.hpp"
#include "lang/lang.hpp"
#include "module/mod_kd_hnap.hpp"
#include "support/setups.hpp"
#include "xml/namespaces.hpp"

// The device gives some blocks up for good. Here they are freed: the leak checker need not know, and a later
// use of one is found.
extern "C" void __wrap__ZN2kd17leak_deliberatelyEPv(void* block) {
  std::free(block);
}

namespace kd::fuzz {
namespace {

constexpr const char* kScanReport =
    "ra0       get_site_survey:                                                  \n"
    "Ch  SSID                             BSSID               Security               \n"
    "6   04 Home                             02:00:00:00:00:01   WPA2PSK/AES            70       "
    "11b/g/n ABOVE  In\n"
    "36  04 Den5                             02:00:00:00:00:02   NONE                   55       "
    "11a/n   NONE   In\n"
    // A neighbour may call itself anything.
    "11  08 $(taint)                         02:00:00:00:00:03   NONE                   40       "
    "11b/g/n NONE   In\n";

constexpr const char* kStations =
    "3:02:00:00:00:00:01 1 0 0 0 -55 0 0 0 HTMIX 20M 7 1 0 0 130 1 12%\n"
    "4:02:AA:00:00:00:01 1 0 0 0 -55 0 0 0 OFDM 20M 7 1 0 0 54 1 12%\n";

constexpr const char* kIwconfig =
    "apcli0    Ralink STA  ESSID:\"Home\"  Nickname:\"\"\n"
    "          Mode:Managed  Channel=6  Access Point: 02:00:00:00:00:01   \n";

constexpr const char* kClients =
    "08:15\t02:AA:00:00:00:01\t10.0.0.2\tphone of the house\tx\tWireless\ttrue\n"
    "08:16\t02:AA:00:00:00:02\t10.0.0.3\tprinter\tx\tWired\tfalse\n";

constexpr const char* kChannelOf = " | grep Channel | awk '{print $2}' | sed 's/Channel=//g'";

// The uplink is there; other requests get no answer.
bool answer_driver(test::DriverRequest& request) {
  constexpr unsigned long kStatus = 0x8BE1;
  if (request.number != kStatus || request.length < 4) return false;
  const std::uint32_t up = 1;
  std::memcpy(request.data, &up, sizeof up);
  return true;
}

bool is_complete(const host::Request& request) {
  constexpr std::size_t kErrorPage = 511;
  if (request.refused) return request.status == 401 && request.reply.empty();
  if (!request.finished) return false;
  const std::string_view reply = request.reply;
  if (request.status == 500 && reply.starts_with("<html>")) return reply.size() == kErrorPage;
  if (request.status != 200 && request.status != 500) return false;
  return reply.starts_with("<?xml ") &&
         (reply.ends_with("</soap:Envelope>\n") || reply.ends_with("</soap:Envelope>"));
}

}  // namespace

void demand(bool holds, const char* what, std::string_view detail) {
  if (holds) return;
  std::fprintf(stderr, "does not hold: %s\n%.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

Extender::Extender() {
  flags = {};
  test::prepare_extender(device);
  device.driver = answer_driver;
  device.set("Language", "EN");
  device.set("ApCliSsid", "Home");
  device.set("HNAPConfiguredBand", "2.4");
  device.outputs["iwpriv ra0 get_site_survey"] = kScanReport;
  device.outputs["dmesg -c | grep -in '^..:.*$'"] = kStations;
  device.outputs["iwconfig apcli0"] = kIwconfig;
  device.outputs[std::string{"iwconfig ra0"} + kChannelOf] = "6\n";
  device.files["/var/run/kd_client_list.pid"] = "77\n";
  device.files["/tmp/connected_client_list"] = kClients;
  device.files["/proc/mtd"] = "mtd1: 00fb0000 00010000 \"Kernel\"\n";
  device.files["/web/lang/STRINGS_EN.txt"] = "Save,Save\nCancel,Cancel\n";
  device.files["/web/lang/STRINGS_DE.txt"] = "Save,Speichern\n";
  // The flash writer is done at once; a waiting module would wait for ever.
  device.files["/var/upgrade_progress"] = "100\n";
}

Extender::~Extender() {
  lang_free();
  demand(device.misuse().empty(), "everything is closed", device.misuse());
  for (const std::string& line : device.journal) {
    const bool is_command = line.starts_with("run ") || line.starts_with("pipe ");
    demand(!is_command || !contains(line, kTaint), "no input is part of a command", line);
    demand(!line.starts_with("open ") || !contains(line, "/.."), "no input leads out of a path", line);
  }
}

void Extender::serve(host::Request& request) {
  demand(wants(request), "the request is the module's");
  handle(request);
  demand(is_complete(request), "the answer is complete", request.reply);
  demand(!flags.hnap_error_flag, "no error is left for the next request");
  hnap_connection_close_callback(request.action, connection_uri::hnap);
}

std::string Extender::ask(std::string_view action) {
  const std::string name{action};
  const std::string body =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" + name +
      " xmlns=\"" HNAP1_NAMESPACE "\"></" + name + "></soap:Body></soap:Envelope>";
  host::Request request = post("\"" HNAP1_NAMESPACE + name + "\"", body);
  serve(request);
  demand(request.status == 200, "an action without arguments is answered", request.reply);
  return request.reply;
}

host::Request post(std::string_view soap_action, std::string_view body) {
  host::Request request;
  request.headers.emplace_back("SOAPAction", soap_action);
  request.headers.emplace_back("Authorization", "Basic YWRtaW46cGFzc3dvcmQ=");
  request.body = body;
  return request;
}

std::string_view take_part(std::string_view& input) {
  constexpr std::string_view kEnd = "\n--\n";
  const std::size_t end = input.find(kEnd);
  const std::string_view part = head(input, end);
  input = end == std::string_view::npos ? std::string_view{} : tail(input, end + kEnd.size());
  return part;
}

}  // namespace kd::fuzz
