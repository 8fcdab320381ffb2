/*
 * Adds the editing actions to an action map and keeps their enabled state in step with what the
 * engine can do in the view. Activating an action runs its command directly. The enabled state
 * comes from asynchronous queries, sent when the editor state changes or a load finishes and
 * answered one action at a time in set_enabled.
 */
#include "shell/backends/gtk/gtk.editing.h"

#include <array>
#include <memory>

#include "shell/backends/gtk/gtk.actions.h"
#include "shell/backends/gtk/gtk.handles.h"
#include "shell/backends/gtk/gtk.view_events.h"

namespace shell::gtk {
namespace {

struct EditingAction {
  const char* name;
  const char* command;
};

constexpr std::array<EditingAction, 6> editing_actions{{
    {"undo", WEBKIT_EDITING_COMMAND_UNDO},
    {"redo", WEBKIT_EDITING_COMMAND_REDO},
    {"cut", WEBKIT_EDITING_COMMAND_CUT},
    {"copy", WEBKIT_EDITING_COMMAND_COPY},
    {"paste", WEBKIT_EDITING_COMMAND_PASTE},
    {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
}};

void set_enabled(GObject* view, GAsyncResult* result, gpointer data) {
  const Object<GSimpleAction> action(G_SIMPLE_ACTION(data));  // the reference taken for this ask
  // A failed query returns FALSE and its error is dropped, so the action ends up disabled.
  const gboolean enabled =
      webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  g_simple_action_set_enabled(action.get(), enabled);
}

// Holds a reference to the action map but only a plain pointer to the view, so it must not be used
// once the view is gone.
struct Editor {
  WebKitWebView* view;
  Object<GActionMap> actions;
};

// Asks the engine again whenever what it would edit may have changed: the
// selection, the focus, or the page.
void update(const Editor& editor) {
  // Each query takes its own reference to the action, so a late answer still finds it alive. The
  // lookup relies on the names having been added first.
  for (const auto& editing : editing_actions) {
    GAction* action = g_action_map_lookup_action(editor.actions.get(), editing.name);
    webkit_web_view_can_execute_editing_command(editor.view, editing.command, nullptr, set_enabled,
                                                g_object_ref(action));
  }
}

Editor new_editor(WebKitWebView* view, GActionMap* actions) {
  return {view, Object<GActionMap>(G_ACTION_MAP(g_object_ref(actions)))};
}

}  // namespace

void add_editing_actions(GActionMap* actions, WebKitWebView* view) {
  for (const auto& editing : editing_actions) {
    add_action(actions, editing.name, [view, command = editing.command] {
      webkit_web_view_execute_editing_command(view, command);
    });
  }
  connect(webkit_web_view_get_editor_state(view), "changed",
          G_CALLBACK(
              +[](WebKitEditorState*, gpointer editor) { update(*static_cast<Editor*>(editor)); }),
          new_editor(view, actions));
  // Copies of this callback share one Editor, separate from the one given to the signal above.
  view_events(view).load_changed.editing =
      [editor = std::make_shared<Editor>(new_editor(view, actions))](WebKitWebView*,
                                                                     WebKitLoadEvent event) {
        if (event == WEBKIT_LOAD_FINISHED)
          update(*editor);
      };
}

}  // namespace shell::gtk
