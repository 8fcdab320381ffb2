// Path arithmetic for pages, and the user's folders.

#include <filesystem>
#include <nlohmann/json.hpp>

#include "shell/app/facility.h"
#include "shell/commands/arguments.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

using PathFunction =
    std::function<Result<nlohmann::json>(const FacilityContext&, const Arguments&)>;

// Turns a function that returns a Result into a command that answers exactly once: an error
// rejects the request, a value resolves it. The function is captured by value because the command
// outlives this call.
FacilityCommand path_command(PathFunction function) {
  return [function](const FacilityContext& context, CommandRequest& request) {
    const Arguments arguments(request.name, request.body);
    auto result = function(context, arguments);
    if (!result)
      return request.resolver.reject(std::move(result).error());
    request.resolver.resolve(*result);
  };
}

// A path built from an array of strings.
struct JoinedPath : fs::path {
  using Read = nlohmann::json;

  // One part that is not a string refuses the whole array, so no shortened path comes out. An
  // empty array gives an empty path.
  static Result<JoinedPath> from(std::string_view key, const nlohmann::json& parts) {
    const auto refusal = "invalid args `" + std::string(key) + "`: expected an array of strings";
    if (!parts.is_array())
      return fail(refusal);
    JoinedPath joined;
    for (const auto& part : parts) {
      if (!part.is_string())
        return fail(refusal);
      // Appending follows the rules of std::filesystem: ["a", "b"] gives a/b, but an absolute part
      // replaces what came before it, so ["a", "/b"] gives /b on POSIX.
      joined /= part.get<std::string>();
    }
    return joined;
  }
};

// A command over one path: the string "path", or the array "paths" joined.
template <class T>
FacilityCommand on_path(std::string_view key,
                        std::function<Result<nlohmann::json>(const fs::path&)> function) {
  // The key is kept as a view, so it must outlive the command; the two callers below pass string
  // literals.
  return path_command([key, function](const FacilityContext&,
                                      const Arguments& arguments) -> Result<nlohmann::json> {
    auto path = arguments.get<T>(key);
    // The error has to be wrapped in a Failure again: a bare string converts to a JSON value and
    // would count as success.
    if (!path)
      return Failure{std::move(path).error()};
    return function(std::get<0>(*path));
  });
}

FacilityCommand on_path(std::function<Result<nlohmann::json>(const fs::path&)> function) {
  return on_path<std::string>("path", std::move(function));
}

FacilityCommand on_joined(std::function<Result<nlohmann::json>(const fs::path&)> function) {
  return on_path<JoinedPath>("paths", std::move(function));
}

Result<nlohmann::json> basename(const FacilityContext&, const Arguments& arguments) {
  auto decoded = arguments.get<std::string, std::optional<std::string>>("path", "ext");
  if (!decoded)
    return Failure{std::move(decoded).error()};
  const auto& [path, ext] = *decoded;
  auto name = fs::path(path).filename().string();
  // The extension is compared as plain text, with its dot: "notes.txt" with ".txt" gives notes,
  // with "txt" it gives "notes.".
  if (ext && name.ends_with(*ext))
    name.resize(name.size() - ext->size());
  // Reached by a path that ends in a separator, such as "a/b/", and by a name that the cut above
  // used up entirely.
  if (name.empty())
    return fail("the path has no file name");
  return name;
}

Result<nlohmann::json> resolve_directory(const FacilityContext& context,
                                         const Arguments& arguments) {
  auto decoded = arguments.get<std::string, std::optional<std::string>>("directory", "path");
  if (!decoded)
    return Failure{std::move(decoded).error()};
  const auto& [directory, path] = *decoded;
  auto base = context.backend.known_directory(directory);
  if (!base)
    return fail("unknown directory: " + directory);
  fs::path result(*base);
  // An empty path is skipped because appending it would leave a trailing separator: /home/u would
  // become /home/u/.
  if (path && !path->empty())
    result /= *path;
  return result.lexically_normal().string();
}

}  // namespace

Facility path_facility() {
  return {"path",
          {
              {"basename", path_command(basename)},
              {"dirname", on_path([](const fs::path& path) -> Result<nlohmann::json> {
                 // A lone name such as "a.txt" has no parent and is refused, while the root counts
                 // as its own parent.
                 if (!path.has_parent_path())
                   return fail("the path has no parent directory");
                 return path.parent_path().string();
               })},
              {"extname", on_path([](const fs::path& path) -> Result<nlohmann::json> {
                 const auto extension = path.extension().string();
                 // An empty extension and a lone dot are both refused, so "a" and "a." fail, and
                 // so does ".profile", whose leading dot starts no extension. "a.tar.gz" gives gz.
                 if (extension.size() < 2)
                   return fail("the path has no extension");
                 return extension.substr(1);
               })},
              {"is_absolute", on_path([](const fs::path& path) -> Result<nlohmann::json> {
                 return path.is_absolute();
               })},
              {"normalize", on_path([](const fs::path& path) -> Result<nlohmann::json> {
                 // Works on the text alone, without looking at the disk: "a/./b/../c" gives a/c,
                 // even where b is a symbolic link.
                 return path.lexically_normal().string();
               })},
              {"join", on_joined([](const fs::path& path) -> Result<nlohmann::json> {
                 return path.string();
               })},
              {"resolve", on_joined([](const fs::path& path) -> Result<nlohmann::json> {
                 // The error_code overload turns a failure into a rejection instead of an
                 // exception. A relative path is taken from the process's current directory: in
                 // /w, ["a", "..", "b"] gives /w/b.
                 std::error_code error;
                 const auto absolute = fs::absolute(path, error);
                 if (error)
                   return fail(error.message());
                 return absolute.lexically_normal().string();
               })},
              {"resolve_directory", path_command(resolve_directory)},
          }};
}

}  // namespace shell
