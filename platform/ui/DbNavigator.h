// The navigator: a row of buttons that move through a data source's dataset and change
// it. Which buttons show and their hints ("short|long") are the form's to set; the
// enabled states follow the dataset: no first or prior at its beginning, no next or last
// at its end, post and cancel only while a record is being edited, nothing while it is
// closed.
#pragma once

#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>

class QToolButton;
class TDataLink;
class TDataSource;

enum TNavigateBtn {
  nbFirst,
  nbPrior,
  nbNext,
  nbLast,
  nbInsert,
  nbDelete,
  nbEdit,
  nbPost,
  nbCancel,
  nbRefresh
};
constexpr int NavigateButtonCount = nbRefresh + 1;

class TDBNavigator : public QWidget {
  Q_OBJECT

public:
  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);

  void SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons);
  bool IsVisible(TNavigateBtn button) const { return FVisible[button]; }
  // The hint of one button, "short|long".
  void SetHint(TNavigateBtn button, const QString& hint);
  // The delete button first asks "Törli a rekordot ?" (titled "Megerősítés:"); the
  // dataset's own BeforeDelete may then ask again.
  bool ConfirmDelete() const { return FConfirmDelete; }
  void SetConfirmDelete(bool value) { FConfirmDelete = value; }

  QToolButton* Button(TNavigateBtn button) const { return FButtons[button]; }
  bool IsEnabled(TNavigateBtn button) const;
  // Acts as a click on the button does (nothing when it is disabled or hidden).
  void Click(TNavigateBtn button);

  // Runs before a button acts; EAbort (Abort()) refuses the action silently.
  std::function<void(TNavigateBtn button)> BeforeAction;
  // Runs after a button acted.
  std::function<void(TNavigateBtn button)> OnClick;

private:
  class TNavLink;
  void ButtonClicked(TNavigateBtn button);
  void UpdateButtons();
  void Act(TNavigateBtn button);

  std::unique_ptr<TNavLink> FDataLink;
  std::array<QToolButton*, NavigateButtonCount> FButtons{};
  std::array<bool, NavigateButtonCount> FVisible{};
  bool FConfirmDelete = true;
};
