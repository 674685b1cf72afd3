#include "Json.h"

namespace {

// Empties value from its leaves up: every object or array is empty when it is destroyed, which
// allocates nothing.
void Dismantle(nlohmann::ordered_json& value) noexcept {
  if (!value.is_structured()) return;
  for (nlohmann::ordered_json& child : value) Dismantle(child);
  value.clear();
}

}  // namespace

JsonDocument::~JsonDocument() { Dismantle(value_); }

nlohmann::ordered_json& MakeObject(nlohmann::ordered_json& value) { return value = nlohmann::ordered_json::object(); }

nlohmann::ordered_json& MakeArray(nlohmann::ordered_json& value) { return value = nlohmann::ordered_json::array(); }

std::string JsonText(const nlohmann::ordered_json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
