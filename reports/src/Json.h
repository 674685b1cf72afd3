#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The tool's JSON outputs, safe when memory runs out. The library's destructor of a non-empty object
// or array allocates, and a failed allocation there ends the program; so the tool fills its values in
// place (never from braced lists, whose temporary objects are destroyed that way) inside a
// JsonDocument, an object that takes itself apart, leaves first, before it goes. And the library
// turns a null into an object or array by setting the type before it allocates, which leaves a
// broken value when that fails: every object or array below the document is made by MakeObject or
// MakeArray before anything is put in it.
class JsonDocument {
 public:
  JsonDocument() : value_(nlohmann::ordered_json::object()) {}
  JsonDocument(JsonDocument&& other) noexcept : value_(std::move(other.value_)) {}
  JsonDocument& operator=(JsonDocument&&) = delete;
  ~JsonDocument();

  nlohmann::ordered_json& operator*() { return value_; }
  const nlohmann::ordered_json& operator*() const { return value_; }
  nlohmann::ordered_json* operator->() { return &value_; }
  const nlohmann::ordered_json* operator->() const { return &value_; }

 private:
  nlohmann::ordered_json value_;
};

// Makes value an empty object (array) and returns it; value is unchanged if that fails.
nlohmann::ordered_json& MakeObject(nlohmann::ordered_json& value);
nlohmann::ordered_json& MakeArray(nlohmann::ordered_json& value);

// The value as text, indented by indent spaces (-1: on one line); bytes that are not UTF-8 become
// U+FFFD rather than an error.
std::string JsonText(const nlohmann::ordered_json& value, int indent = -1);
