// Path arithmetic for pages, and the user's folders.

#include <filesystem>
#include <nlohmann/json.hpp>

#include "shell/app_core.h"
#include "shell/arguments.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

using PathFunction = std::function<Result<nlohmann::json>(AppCore&, const Arguments&)>;

FacilityCommand path_command(PathFunction function) {
  return [function](AppCore& core, CommandRequest& request) {
    const Arguments arguments(request.name, request.body);
    auto result = function(core, arguments);
    if (!result)
      return request.resolver.reject(std::move(result).error());
    request.resolver.resolve(*result);
  };
}

// A command over the one "path" argument.
FacilityCommand on_path(std::function<Result<nlohmann::json>(const fs::path&)> function) {
  return path_command([function](AppCore&, const Arguments& arguments) -> Result<nlohmann::json> {
    auto path = arguments.string("path");
    if (!path)
      return Failure{std::move(path).error()};
    return function(fs::path(*path));
  });
}

Result<fs::path> joined(const Arguments& arguments) {
  auto paths = arguments.value("paths");
  if (!paths)
    return Failure{std::move(paths).error()};
  if (!paths->is_array())
    return fail("invalid args `paths`: expected an array of strings");
  fs::path result;
  for (const auto& part : *paths) {
    if (!part.is_string())
      return fail("invalid args `paths`: expected an array of strings");
    result /= part.get<std::string>();
  }
  return result;
}

Result<nlohmann::json> basename(const Arguments& arguments) {
  auto path = arguments.string("path");
  if (!path)
    return Failure{std::move(path).error()};
  auto name = fs::path(*path).filename().string();
  if (auto ext = arguments.string("ext"); ext && name.ends_with(*ext)) {
    name.resize(name.size() - ext->size());
  }
  if (name.empty())
    return fail("the path has no file name");
  return name;
}

Result<nlohmann::json> resolve_directory(AppCore& core, const Arguments& arguments) {
  auto directory = arguments.string("directory");
  if (!directory)
    return Failure{std::move(directory).error()};
  auto base = core.backend->known_directory(*directory);
  if (!base)
    return fail("unknown directory: " + *directory);
  fs::path result(*base);
  if (auto path = arguments.string("path"); path && !path->empty())
    result /= *path;
  return result.lexically_normal().string();
}

}  // namespace

Facility path_facility() {
  return {
      "path",
      {
          {"basename", path_command([](AppCore&, auto& arguments) { return basename(arguments); })},
          {"dirname", on_path([](const fs::path& path) -> Result<nlohmann::json> {
             if (!path.has_parent_path())
               return fail("the path has no parent directory");
             return path.parent_path().string();
           })},
          {"extname", on_path([](const fs::path& path) -> Result<nlohmann::json> {
             const auto extension = path.extension().string();
             if (extension.size() < 2)
               return fail("the path has no extension");
             return extension.substr(1);
           })},
          {"is_absolute", on_path([](const fs::path& path) -> Result<nlohmann::json> {
             return path.is_absolute();
           })},
          {"normalize", on_path([](const fs::path& path) -> Result<nlohmann::json> {
             return path.lexically_normal().string();
           })},
          {"join", path_command([](AppCore&, auto& arguments) -> Result<nlohmann::json> {
             auto path = joined(arguments);
             if (!path)
               return Failure{std::move(path).error()};
             return path->string();
           })},
          {"resolve", path_command([](AppCore&, auto& arguments) -> Result<nlohmann::json> {
             auto path = joined(arguments);
             if (!path)
               return Failure{std::move(path).error()};
             std::error_code error;
             const auto absolute = fs::absolute(*path, error);
             if (error)
               return fail(error.message());
             return absolute.lexically_normal().string();
           })},
          {"resolve_directory", path_command(resolve_directory)},
      }};
}

}  // namespace shell
