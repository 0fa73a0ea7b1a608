// Event handlers of forms. Qt carries no exception through its event loop, so every
// handler runs guarded: EAbort (a refusal) ends it silently, any other exception goes to
// Application::HandleException with the object whose event it was.
#pragma once

#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

class QWidget;

// Runs handler; EAbort ends it silently, any other exception is handed to
// Application::HandleException(sender, ...). Answers false when the handler did not finish.
bool Guarded(QObject* sender, const std::function<void()>& handler);

namespace UiEventsDetail {
// The handler with the signal's arguments when it takes them, else with none. Both calls
// depend on the arguments' types, so only the one chosen is compiled.
template <typename Handler, typename... Args> void Call(Handler& handler, Args&&... args) {
  if constexpr (std::is_invocable_v<Handler&, Args...>)
    handler(std::forward<Args>(args)...);
  else
    handler();
}
} // namespace UiEventsDetail

// Connects handler to sender's signal through Guarded. The handler takes the signal's
// arguments or none. The connection lives as long as sender.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection On(Sender* sender, Signal signal, Handler handler) {
  return QObject::connect(sender, signal, sender,
                          [sender, handler = std::move(handler)](auto&&... args) {
                            Guarded(sender, [&] {
                              UiEventsDetail::Call(handler,
                                                   std::forward<decltype(args)>(args)...);
                            });
                          });
}

// The toolkit's OnEnter and OnExit: handler runs (guarded, control as sender) when the
// focus moves into or out of control inside its window. The window's activation or
// deactivation and the focus taken by a pop-up (a menu, a combo's list) fire nothing.
void OnEnter(QWidget* control, std::function<void()> handler);
void OnExit(QWidget* control, std::function<void()> handler);
