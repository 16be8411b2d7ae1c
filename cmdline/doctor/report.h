#pragma once

// What doctor tells: each check as it ends, or all of them as one JSON
// object at the end, with the exit status they make.

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace timerctl::doctor {

// Keys in the order a reader expects them.
using json = nlohmann::ordered_json;

enum class Result { passed, warning, failed };

struct Check {
  explicit Check(std::string name) : id(std::move(name)) {}

  std::string id;
  Result result = Result::passed;
  std::string message;
  std::string fix;  // for a failure or a warning
  json details = json::object();
};

// Shows each check as it ends, or all of them as one JSON object at the end.
class Report {
 public:
  Report(std::ostream& out, bool json, int port) : out_(out), json_(json), port_(port) {}

  void Add(Check check);

  void Device(const std::string& name) { device_ = name; }

  // The exit status.
  int Finish(bool answered);

 private:
  static const char* Name(Result result);
  static std::string Text(const Check& check);

  std::ostream& out_;
  const bool json_;
  const int port_;
  std::string device_;
  std::vector<Check> checks_;
  bool failed_ = false;
};

}  // namespace timerctl::doctor
