/*
 * Writes both slide texts as ordered JSON, "current" before "next", keeping both keys even when a
 * text is empty, and emits the result.
 */
#include "src/propresenter/slide_event.h"

#include "shell/app/app.h"

namespace propresenter {

void to_json(nlohmann::ordered_json& json, const SlideEvent& event) {
  json = nlohmann::ordered_json::object();
  json["current"] = event.current;
  json["next"] = event.next;
}

void emit_slide(const shell::App& app, const SlideEvent& slide) {
  app.emit_state("propresenter:slide", nlohmann::ordered_json(slide));
}

}  // namespace propresenter
