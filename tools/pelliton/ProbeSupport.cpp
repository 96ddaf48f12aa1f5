#include "tools/pelliton/ProbeSupport.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "messages/records/DecodingError.h"
#include "messages/records/KeyedCoding.h"

namespace pelliton::Probe {
namespace {
nlohmann::json described(std::string_view type, std::string_view kind, std::string_view message) {
    nlohmann::json error = nlohmann::json::object();
    error["type"] = type;
    if (!kind.empty()) error["case"] = kind;
    error["message"] = message;
    return error;
}
}  // namespace

std::string readInput(std::string_view path) {
    if (path.empty() || path == "-") {
        return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }
    std::ifstream file{std::string(path), std::ios::binary};
    if (!file) throw std::runtime_error("cannot read " + std::string(path));
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void print(const nlohmann::json& value) { std::cout << KeyedCoding::write(value) << '\n'; }

nlohmann::json errorObject(const std::exception_ptr& failure) {
    nlohmann::json error;
    try {
        std::rethrow_exception(failure);
    } catch (const DecodingError& decoding) {
        error = described("DecodingError", rawValue(decoding.kind()), decoding.what());
        error["path"] = decoding.codingPath();
        error["detail"] = decoding.cause();
    } catch (const std::exception& other) {
        error = described("error", "", other.what());
    }
    return nlohmann::json{{"error", error}};
}
}  // namespace pelliton::Probe
