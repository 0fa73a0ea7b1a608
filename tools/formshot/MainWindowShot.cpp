// The main window for formshot: on a fresh program database in a temporary directory,
// with the start-up reminders answered unseen, so that the window itself is shot; the
// script "statisztika" opens the "Statisztika" menu beside it. The about box shows this
// computer's facts.
#include "ShotCatalog.h"

#include "ShotDatabase.h"
#include "UiDialogs.h"
#include "Unit1.h"
#include "Unit198.h"

#include <QMenu>
#include <QMenuBar>

namespace {
const bool MainWindowShotAdded = AddShotForm(
    "TForm1", {[]() -> QWidget& {
                 ShotDataModule();
                 SetMessageHook([](const TMessageRequest&) { return int(mrOk); });
                 TForm1& form = Forms::Register<TForm1>();
                 form.SetPanelText(0, QString::fromUtf8("Partner adatok felvétele !"));
                 return form;
               },
               {{"statisztika", [](QWidget& form) {
                   for (QAction* action : static_cast<TForm1&>(form).menuBar()->actions())
                     if (action->text() == QString::fromUtf8("Statisztika")) {
                       static_cast<TForm1&>(form).UpdateMenuStates();
                       action->menu()->popup(form.mapToGlobal(QPoint(0, 0)));
                     }
                 }}}});

const bool AboutAdded =
    AddShotForm("TForm198", {[]() -> QWidget& { return Forms::Register<TForm198>(); }, {}});
} // namespace
