#include "SortOrderForm.h"

#include "ui_SortOrder.h"

#include "QvlTable.h"
#include "SearchForm.h"
#include "UiEvents.h"

#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <array>

namespace {
// Two buttons to a row: the left column at x 16, the right at x 160, an odd last button
// centred between them at x 88; rows 23 pixels apart from y 49 below the top strip.
constexpr int LeftX = 16, RightX = 160, CentreX = 88, FirstY = 49, RowStep = 23;
constexpr int ButtonWidth = 130, ButtonHeight = 17;
constexpr int TopStrip = 41;
constexpr std::array<int, 4> Heights = {120, 143, 168, 191};

int Rows(const TSortOrderSpec& spec) {
  return static_cast<int>((spec.Buttons.size() + 1) / 2);
}
} // namespace

QString SortOrderCaption(const TSortOrderSpec& spec) {
  return QString::fromUtf8(spec.CaptionWords) +
         QString::fromUtf8(" adatok rendezettségének beállítása:");
}

int SortOrderHeight(const TSortOrderSpec& spec) {
  const int rows = std::clamp(Rows(spec), 1, int(Heights.size()));
  return Heights[size_t(rows - 1)];
}

TSortOrderForm::TSortOrderForm(const TSortOrderSpec& spec)
    : TOrmForm(SortOrderCaption(spec)), FSpec(spec), FUi(std::make_unique<Ui::TSortOrderFormUi>()) {
  setObjectName(QString::fromUtf8(spec.FormId.data(), qsizetype(spec.FormId.size())).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  const int height = SortOrderHeight(spec);
  SetClientSize(296, height);
  content->setFixedSize(296, height);
  FUi->Panel2->setFixedHeight(height - TopStrip);
  SetHint(FUi->BitBtn2, QString::fromUtf8("A kiválasztott rendezettség beállítása !"));
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));

  const size_t count = spec.Buttons.size();
  for (size_t i = 0; i < count; ++i) {
    const TSortButton& entry = spec.Buttons[i];
    auto* button = new QRadioButton(QString::fromUtf8(entry.Caption), FUi->Panel2);
    button->setObjectName("RadioButton" + QString::number(entry.Number));
    const bool oddLast = i + 1 == count && count % 2 == 1;
    const int x = oddLast ? CentreX : (i % 2 == 0 ? LeftX : RightX);
    button->setGeometry(x, FirstY + int(i / 2) * RowStep, ButtonWidth, ButtonHeight);
    FButtons.push_back(button);
  }
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TSortOrderForm::~TSortOrderForm() = default;

// The button of the index in force is selected; an index no button stands for changes
// nothing, so the buttons and Label2 keep what they showed last.
void TSortOrderForm::FormShow() {
  const std::string& index = TableOf(FSpec.ShortName).IndexName();
  for (size_t i = 0; i < FButtons.size(); ++i)
    if (FSpec.Buttons[i].Index == index) {
      FButtons[i]->setChecked(true);
      FUi->Label2->setText(FButtons[i]->text());
      return;
    }
}

void TSortOrderForm::BitBtn2Click() {
  for (size_t i = 0; i < FButtons.size(); ++i)
    if (FButtons[i]->isChecked()) {
      TableOf(FSpec.ShortName).SetIndexName(std::string(FSpec.Buttons[i].Index));
      FUi->Label2->setText(FButtons[i]->text());
      return;
    }
}
