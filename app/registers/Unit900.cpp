/*
 * Scans a photo, lets one picture effect be tried on a reduced copy and hands the preview to the
 * active photo target. FScan holds the scan, FWork the thumbnail made from it, and ArtImg1 the
 * preview. Listing and scanning run on a worker of TScanDevice and report back through
 * DevicesListed() and PostScan(). Each effect control ends in Effect(), which first puts FWork
 * back into the preview, so effects replace one another and do not add up. ResetEffects() sets the
 * controls back with FResetting on, which keeps their handlers from touching the picture.
 */
#include "Unit900.h"

#include "ui_Unit900.h"

#include "ArtImg.h"
#include "IPhotoTarget.h"
#include "MessageTitles.h"
#include "ScanDevice.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

const QString NotAvailable = QStringLiteral("TWAIN meghajtó nem elérhető!!!");
const QString NoSource = QStringLiteral("Nincs kiválasztva TWAIN meghajtó !!!");
const QString LookingText = QStringLiteral("Szkennerek keresése…");
const QString OnlyIntegers = QStringLiteral("Please use only integers!");

constexpr TColor White = 0xFFFFFF;
constexpr TColor Black = 0x000000;
// Red sits in the lowest byte of a TColor, so 0xC08000 is red 0, green 128 and blue 192.
constexpr TColor BrushBlue = 0xC08000;

// The direction list in its order, and the direction each item stands for.
constexpr std::array<const char*, 8> DirectionNames = {
    "UpLeft", "Up", "UpRight", "Left", "Right", "DownLeft", "Down", "DownRight"};
// Indexed by the combo's item number, so both arrays must keep the same order: item 3 is "Left"
// and aiLeft, which LeftItem relies on.
constexpr std::array<TaiDirection, 8> Directions = {aiUpLeft, aiUp,       aiUpRight, aiLeft,
                                                    aiRight,  aiDownLeft, aiDown,    aiDownRight};
constexpr int LeftItem = 3;

// The item number is cast straight to TaiGradShape, and ResetEffects() uses the enum value as item
// number. The names must therefore stay in the order of the enum.
constexpr std::array<const char*, 17> ShapeNames = {
    "gsRect",    "gsRoundRect", "gsEllipse",     "gsHorizCenter", "gsVertCenter",  "gsLeft",
    "gsRight",   "gsUp",        "gsDown",        "gsRadUpLeft",   "gsRadUp",       "gsRadUpRight",
    "gsRadLeft", "gsRadRight",  "gsRadDownLeft", "gsRadDown",     "gsRadDownRight"};
// As with the shapes, the item number is cast to the enum, here TaiFrameType.
constexpr std::array<const char*, 15> FrameTypeNames = {
    "ftForest",     "ftAsphalt", "ftFrost",      "ftRedChaos",   "ftDarkChaos",
    "ftLightChaos", "ftPaper",   "ftWall",       "ftOrangeSkin", "ftRugged",
    "ftSnow",       "ftRain",    "ftColdPoints", "ftHotPoints",  "ftRock"};

constexpr TColor Rgb(int r, int g, int b) {
  // The parts are not masked, so each must be within 0..255 or it would spill into its neighbour.
  // Callers pass clamped bytes or the parts of a QColor.
  return static_cast<TColor>(r) | static_cast<TColor>(g) << 8 | static_cast<TColor>(b) << 16;
}

QColor ToQColor(TColor colour) {
  return QColor(colour & 0xFF, colour >> 8 & 0xFF, colour >> 16 & 0xFF);
}

// The texture of the bitmap frame: a small piece of wood grain, drawn here so that the
// form needs no picture file.
TaiBitmap FrameTexture() {
  TaiBitmap texture(48, 48);
  // A fixed seed gives the same grain at each start, unlike FRandom, which is seeded from the
  // clock.
  TaiRandom random(1907);
  for (int y = 0; y < texture.Height(); ++y)
    for (int x = 0; x < texture.Width(); ++x) {
      // The outer sine makes upright stripes about 11 pixels apart (2π / 0.55), and the inner one
      // shifts them sideways by up to 5 pixels from line to line.
      const double grain = std::sin((x + 5 * std::sin(y * 0.26)) * 0.55);
      const int shade = static_cast<int>(std::lround(34 * grain)) + random.Random(14);
      // Green follows the shade by three quarters and blue by half, which keeps the tone brown. A
      // shade of 34 gives red 180, green 123 and blue 69.
      texture.SetPixel(
          x, y,
          Rgb(ClampByte(146 + shade), ClampByte(98 + shade * 3 / 4), ClampByte(52 + shade / 2)));
    }
  return texture;
}

// A cell or edit text as a whole number: blanks around it and a sign allowed.
std::optional<int> ParsedWholeNumber(const QString& text) {
  std::string digits = text.trimmed().toStdString();
  // from_chars() accepts a minus sign but no plus, so a leading plus is taken off first.
  if (!digits.empty() && digits.front() == '+') digits.erase(0, 1);
  int value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  // The whole text must be used up: "12" passes, while "12a", "1.5", an empty text and a number
  // too large for int give nullopt.
  if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// The box shown while a scan runs; its button (and Escape, and closing it) asks the
// scanner to stop, and the box closes when the scan's result arrives.
class TScanBox : public QDialog {
public:
  TScanBox(QWidget* parent, std::function<void()> cancel)
      : QDialog(parent), FCancel(std::move(cancel)) {
    setObjectName("ScanBox");
    setWindowTitle(QStringLiteral("Beolvasás…"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QStringLiteral("Beolvasás…"), this);
    text->setAlignment(Qt::AlignCenter);
    text->setMinimumWidth(220);
    layout->addWidget(text);
    FButton = new QPushButton(QStringLiteral("Mégse"), this);
    FButton->setObjectName("CancelButton");
    layout->addWidget(FButton, 0, Qt::AlignHCenter);
    // The button takes the same way as Escape and the window's close button, through reject().
    connect(FButton, &QPushButton::clicked, this, [this] { reject(); });
  }
  void reject() override {
    // QDialog::reject() is deliberately not called, so the box stays up after the request.
    // PostScan() closes it with done(), which does not pass through here. The disabled button
    // shows that the request was made.
    FButton->setEnabled(false);
    FCancel();
  }

private:
  std::function<void()> FCancel;
  QPushButton* FButton;
};

} // namespace

TForm900::TForm900()
    : TOrmForm(QStringLiteral("Beolvasás szkennerről:")), FUi(std::make_unique<Ui::TForm900Ui>()),
      FTexture(FrameTexture()),
      FRandom(static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch())) {
  setObjectName("Form900");
  auto* content = new QWidget(this);
  // Creates the controls, so it has to come before any use of FUi's members.
  FUi->setupUi(content);
  SetClientSize(content->width(), content->height());

  SetHint(FUi->ComboBox5, QStringLiteral("TWAIN meghajtó kiválasztása !"));
  SetHint(FUi->BitBtn1, QStringLiteral("Szkennelés indítása !"));
  SetHint(FUi->BitBtn2, QStringLiteral("Fotó tárolása !"));
  SetHint(FUi->BitBtn3, QStringLiteral("Fotó elvetése (új beolvasás) !"));
  SetHint(FUi->BitBtn5, QStringLiteral("Eddigi szerkesztések elvetése !"));

  for (const char* name : DirectionNames)
    FUi->ComboBox1->addItem(QString::fromLatin1(name));
  for (QComboBox* shapes : {FUi->ComboBox2, FUi->ComboBox3})
    for (const char* name : ShapeNames)
      shapes->addItem(QString::fromLatin1(name));
  for (const char* name : FrameTypeNames)
    FUi->ComboBox4->addItem(QString::fromLatin1(name));
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      // An unset cell of a QTableWidget has no item and item() returns null. ResetEffects() and
      // CustomFilter() use the items without asking, so all nine are made here.
      auto* cell = new QTableWidgetItem;
      cell->setTextAlignment(Qt::AlignCenter);
      FUi->StringGrid1->setItem(row, column, cell);
    }
  FUi->Image2->setPixmap(QPixmap::fromImage(ImageFromBitmap(FTexture)));
  FUi->ScrollBox1->setBackgroundRole(QPalette::Base);
  QPalette white = FUi->ScrollBox1->palette();
  white.setColor(QPalette::Base, Qt::white);
  FUi->ScrollBox1->setPalette(white);

  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Scan(); });
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Store(); });
  On(FUi->BitBtn3, &QPushButton::clicked, [this] { NewScan(); });
  On(FUi->BitBtn5, &QPushButton::clicked, [this] { Discard(); });
  On(FUi->BitBtn4, &QPushButton::clicked, [this] { Close(); });
  // The handlers are connected before the first reset, so that the value labels follow the bars as
  // they are set.
  ConnectEffects();
  ResetEffects();
}

// Defined here, where Ui::TForm900Ui is a complete type that unique_ptr can delete.
TForm900::~TForm900() = default;

const TaiBitmap& TForm900::Preview() const {
  return FUi->ArtImg1->Picture();
}

// Every showing starts without a scan, with the scanners listed afresh.
void TForm900::FormShow() {
  FUi->Effekt_pan->setEnabled(false);
  StartDevice(true);
  ResetEffects();
  FScan = {};
  FWork = {};
  FUi->ArtImg1->SetPicture({});
}

void TForm900::StartDevice(bool fillList) {
  // A new interface reads the system's scanner configuration again.
  if (fillList || !FDevice) {
    // The old device is destroyed before the new one is built. Assigning the new one alone would
    // let both exist for a moment.
    FDevice.reset();
    FDevice = std::make_unique<TScanDevice>();
  }
  // The list is read on a worker: asking SANE may take seconds. Meanwhile the form says it
  // is looking and offers neither scanning nor storing.
  FUi->BitBtn1->setEnabled(false);
  FUi->BitBtn2->setEnabled(false);
  if (fillList) {
    FUi->ComboBox5->clear();
    FUi->ComboBox5->setPlaceholderText(LookingText);
  }
  // Each listing gets its own number, and an answer is dropped when a newer listing has begun. If
  // the form is shown again while listing 1 is still running, FListing becomes 2 and the late
  // answer of 1 no longer fills the combo.
  const int listing = ++FListing;
  FDevice->StartDeviceAsync(
      this,
      [this, fillList, listing](bool available) {
        if (listing == FListing) DevicesListed(fillList, available);
      },
      FNetworkScanners);
}

void TForm900::DevicesListed(bool fillList, bool available) {
  FUi->ComboBox5->setPlaceholderText(QString());
  if (fillList) {
    FUi->ComboBox5->clear();
    const std::vector<QString>& sources = FDevice->Sources();
    // The source's index travels as the item's data, and Scan() reads it back as the number to
    // acquire from.
    for (std::size_t i = 0; i < sources.size(); ++i)
      FUi->ComboBox5->addItem(sources[i], static_cast<int>(i));
    // Adding the first item to an empty combo selects it. The selection is taken back, so that the
    // user has to choose a scanner and Scan() can tell when none was chosen.
    FUi->ComboBox5->setCurrentIndex(-1);
  }
  FListed = FListing;
  // The same rule as in ScanState(), with the extra condition that a scanner interface is
  // available. After "Új" FScan is empty, so this is where scanning becomes possible again.
  FUi->BitBtn1->setEnabled(available && FScan.Empty());
  FUi->BitBtn2->setEnabled(!FScan.Empty());
  // Comes last because the message is modal: the list and buttons are already in their final state
  // while it shows.
  if (!available) MessageDlg(NotAvailable, ErrorTitle, mbOK);
}

// "Beolvas": the scan runs on a worker while the box shows; its result arrives as the
// post-scan step on this thread and closes the box.
void TForm900::Scan() {
  if (FUi->ComboBox5->currentText().isEmpty()) {
    MessageDlg(NoSource, ErrorTitle, mbOK);
    return;
  }
  const int index = FUi->ComboBox5->currentData().toInt();
  TScanBox box(this, [this] { FDevice->Cancel(); });
  if (!FDevice->AcquireAsync(index, this, [this](const TScanResult& result) { PostScan(result); }))
    return; // a scan already runs
  // PostScan() closes the box through this pointer while ExecModal() waits. The box is a local, so
  // the pointer is cleared as soon as the wait ends.
  FScanBox = &box;
  ExecModal(box);
  FScanBox = nullptr;
  ScanState();
}

void TForm900::PostScan(const TScanResult& result) {
  // The box closes before any error message, so that the two do not stand over each other.
  if (FScanBox) FScanBox->done(mrOk);
  // A failed or cancelled scan leaves FScan as it was. A cancellation and a code of 0 pass without
  // a message, other failures show the result's text.
  if (result.Ok())
    FScan = BitmapFromImage(result.Image);
  else if (!result.Cancelled && result.Code != 0)
    MessageDlg(result.Text, ErrorTitle, mbOK);
  // Effects work on this thumbnail and not on the full scan, which keeps the preview quick to
  // recompute.
  if (!FScan.Empty()) {
    FWork = MakeScanThumbnail(FScan);
    RestoreEffectPreview();
  }
  ScanState();
}

void TForm900::ScanState() {
  // Scanning and the steps that need a photo exclude each other: with a scan present, "Új" has to
  // drop it before the next one can start.
  const bool present = !FScan.Empty();
  FUi->BitBtn1->setEnabled(!present);
  FUi->BitBtn2->setEnabled(present);
  FUi->Effekt_pan->setEnabled(present);
}

// "Új": the photo is dropped and the scanner made ready for the next one.
void TForm900::NewScan() {
  FUi->Effekt_pan->setEnabled(false);
  // With false the scanner list and the chosen scanner stay as they are, and an existing device is
  // kept.
  StartDevice(false);
  ResetEffects();
  FWork = {};
  FUi->ArtImg1->SetPicture({});
  FScan = {};
}

// "Elvet": the effect goes, the working copy shows again.
void TForm900::Discard() {
  // Only the effect is dropped. FScan and FWork remain, so other effects can be tried on the same
  // photo.
  if (FWork.Empty()) return;
  ResetEffects();
  RestoreEffectPreview();
}

void TForm900::Store() {
  // What is stored is the preview as shown, with the current effect and at thumbnail size. Without
  // an active target the click does nothing.
  if (IPhotoTarget* target = ActivePhotoTarget()) target->SetPhoto(FUi->ArtImg1->Image());
}

// The preview becomes the working copy again (the bitmap is always 24 bits per pixel).
void TForm900::RestoreEffectPreview() {
  FUi->ArtImg1->SetPicture(FWork);
}

template <typename F> void TForm900::Effect(F&& effect) {
  // Declines while ResetEffects() moves the controls, and while there is no photo to work on.
  if (FResetting || FWork.Empty()) return;
  HourglassCursor hourglass;
  // Each effect starts from FWork again. After a contrast of 20, a click on the invert button
  // shows the plain photo inverted, although the contrast bar still stands at 20.
  RestoreEffectPreview();
  FUi->ArtImg1->Apply(std::forward<F>(effect));
}

int TForm900::Value(QScrollBar* bar) const {
  return bar->value();
}

// The scroll bars passed as bytes all range within 0..255.
uint8_t TForm900::ByteValue(QScrollBar* bar) const {
  return static_cast<uint8_t>(bar->value());
}

void TForm900::OnValue(QScrollBar* bar, std::function<void()> effect) {
  // Bar and label are paired by the number in their names: "ScrollBar12" gives "12" and finds
  // "ValueLabel12". A new bar needs such a label, since the handler uses the pointer without a
  // check.
  const QString number = bar->objectName().mid(int(std::string_view("ScrollBar").size()));
  auto* label = findChild<QLabel*>(QStringLiteral("ValueLabel") + number);
  On(bar, &QScrollBar::valueChanged, [label, effect = std::move(effect)](int value) {
    // Set before the effect is tried, so the label follows the bar even when Effect() declines.
    label->setText(QStringLiteral("[%1]").arg(value));
    effect();
  });
}

void TForm900::ConnectEffects() {
  Ui::TForm900Ui& ui = *FUi;
  auto rgb = [this] {
    // All three bars are read at each change, because the effect starts from the plain photo and
    // needs the complete setting.
    Effect([r = Value(FUi->ScrollBar1), g = Value(FUi->ScrollBar2),
            b = Value(FUi->ScrollBar3)](TaiBitmap& bitmap) { ai_ChangeRgb(bitmap, r, g, b); });
  };
  for (QScrollBar* bar : {ui.ScrollBar1, ui.ScrollBar2, ui.ScrollBar3})
    OnValue(bar, rgb);
  // A scroll bar whose value is the effect's one parameter.
  auto single = [this](QScrollBar* bar, void (*effect)(TaiBitmap&, int)) {
    // The bar and the function are captured by value, as the parameters of single are gone by the
    // time the bar moves.
    OnValue(bar, [this, bar, effect] {
      Effect([effect, value = Value(bar)](TaiBitmap& bitmap) { effect(bitmap, value); });
    });
  };
  single(ui.ScrollBar4, ai_Contrast);
  single(ui.ScrollBar5, ai_Brightness);
  single(ui.ScrollBar6, ai_Saturation);
  single(ui.ScrollBar14, ai_Posterize);
  single(ui.ScrollBar15, ai_Solarize);
  single(ui.ScrollBar16, ai_Mosaic);
  OnValue(ui.ScrollBar7, [this] {
    Effect([a = ByteValue(FUi->ScrollBar7)](TaiBitmap& bitmap) { ai_GaussianBlur(bitmap, a); });
  });
  OnValue(ui.ScrollBar8, [this] {
    Effect([a = ByteValue(FUi->ScrollBar8)](TaiBitmap& bitmap) { ai_SplitBlur(bitmap, a); });
  });
  OnValue(ui.ScrollBar12, [this] {
    // FRandom goes on from run to run, so the same amount can give a different noise pattern each
    // time.
    Effect([this, a = Value(FUi->ScrollBar12)](TaiBitmap& b) { ai_AddMonoNoise(b, a, FRandom); });
  });
  OnValue(ui.ScrollBar13, [this] {
    Effect([this, a = Value(FUi->ScrollBar13)](TaiBitmap& b) { ai_AddColorNoise(b, a, FRandom); });
  });
  OnValue(ui.ScrollBar17, [this] {
    Effect([this, a = ByteValue(FUi->ScrollBar17)](TaiBitmap& b) { ai_Spray(b, a, FRandom); });
  });
  auto pencil = [this] {
    Effect([this, density = ByteValue(FUi->ScrollBar18), inaccuracy = ByteValue(FUi->ScrollBar19)](
               TaiBitmap& bitmap) { ai_PencilDrawing(bitmap, density, inaccuracy, FRandom); });
  };
  OnValue(ui.ScrollBar18, pencil);
  OnValue(ui.ScrollBar19, pencil);

  const std::pair<QPushButton*, void (*)(TaiBitmap&)> buttons[] = {
      {ui.EffectAntialias, ai_AntiAlias},
      {ui.EffectGrayscale, ai_GrayScale},
      {ui.EffectLaplace, ai_Laplace},
      {ui.EffectInvert, ai_Invert},
      {ui.EffectHiPass, ai_HiPass},
      {ui.EffectSharpen, ai_Sharpen},
      {ui.EffectSoften, ai_Soften},
      {ui.EffectSoftenLess, ai_SoftenLess},
      {ui.EffectEdgeEnhance, ai_EdgeEnhance},
      {ui.EffectDraftOutlines, ai_DraftOutlines},
      {ui.EffectChalk, ai_Chalk},
      {ui.EffectSimpleBlur, ai_Blur}};
  // The function pointer is copied into the handler, since the array it comes from ends with this
  // method.
  for (const auto& [button, effect] : buttons)
    On(button, &QPushButton::clicked, [this, effect = effect] { Effect(effect); });
  // Not in the table above because ai_FindEdges() also takes a direction, fixed here to aiUp.
  On(ui.EffectFindEdges, &QPushButton::clicked,
     [this] { Effect([](TaiBitmap& bitmap) { ai_FindEdges(bitmap, aiUp); }); });
  On(ui.EffectApply, &QPushButton::clicked, [this] { CustomFilter(); });

  for (QRadioButton* kind : {ui.RadioButton1, ui.RadioButton2, ui.RadioButton3})
    On(kind, &QRadioButton::toggled, [this](bool on) {
      // A change of kind toggles two radio buttons, one off and one on. Reacting to the one
      // switched on runs the effect once.
      if (on) Emboss();
    });
  On(ui.ComboBox1, &QComboBox::currentIndexChanged, [this] { Emboss(); });
  for (QCheckBox* box : {ui.CheckBox1, ui.CheckBox2})
    On(box, &QCheckBox::toggled, [this] { Emboss(); });
  for (QScrollBar* bar : {ui.ScrollBar9, ui.ScrollBar10, ui.ScrollBar11})
    OnValue(bar, [this] { Emboss(); });

  for (QCheckBox* box : {ui.CheckBox3, ui.CheckBox4})
    On(box, &QCheckBox::clicked, [this] { Mirror(); });

  auto brush = [this] { BrushDrawing(); };
  ColourPanel(ui.Panel6, brush);
  ColourPanel(ui.Panel7, brush);
  for (QScrollBar* bar : {ui.ScrollBar20, ui.ScrollBar21, ui.ScrollBar22})
    OnValue(bar, brush);

  auto gradient = [this] { AlphaGradient(); };
  On(ui.ComboBox2, &QComboBox::currentIndexChanged, gradient);
  ColourPanel(ui.Panel9, gradient);
  ColourPanel(ui.Panel8, gradient);
  OnValue(ui.ScrollBar23, gradient);

  auto interlace = [this] { Interlace(); };
  ColourPanel(ui.Panel10, interlace);
  for (QScrollBar* bar : {ui.ScrollBar24, ui.ScrollBar25, ui.ScrollBar26})
    OnValue(bar, interlace);

  auto frame = [this] { Frame(); };
  for (QRadioButton* kind : {ui.RadioButton4, ui.RadioButton5, ui.RadioButton6, ui.RadioButton7})
    On(kind, &QRadioButton::toggled, [this](bool on) {
      if (on) Frame();
    });
  On(ui.ComboBox3, &QComboBox::currentIndexChanged, frame);
  On(ui.ComboBox4, &QComboBox::currentIndexChanged, frame);
  On(ui.CheckBox5, &QCheckBox::toggled, frame);
  ColourPanel(ui.Panel11, frame);
  ColourPanel(ui.Panel12, frame);
  OnValue(ui.ScrollBar27, frame);
  OnValue(ui.ScrollBar28, frame);
}

// "Apply": the grid's columns are the kernel's rows.
void TForm900::CustomFilter() {
  TaiKernel weights{};
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) {
      const std::optional<int> weight =
          ParsedWholeNumber(FUi->StringGrid1->item(row, column)->text());
      // One bad cell ends the attempt with a message. The weights are local, so the preview stays
      // as it was.
      if (!weight) return void(MessageDlg(OnlyIntegers, Application::Title(), mbOK));
      // The grid is read column by column: row 2 of column 0 goes to weights[2], and row 0 of
      // column 2 to weights[6].
      weights[3 * column + row] = *weight;
    }
  std::optional<int> divisor = ParsedWholeNumber(FUi->Edit1->text());
  if (!divisor) return void(MessageDlg(OnlyIntegers, Application::Title(), mbOK));
  // A divisor of 0 cannot be used, so it becomes 1, and the edit shows the value that is really
  // applied.
  if (*divisor == 0) {
    divisor = 1;
    FUi->Edit1->setText(QStringLiteral("1"));
  }
  Effect([&weights, d = *divisor](TaiBitmap& bitmap) { ai_CustomFilter(bitmap, weights, d); });
}

// The emboss kind enables its own controls and runs with the direction, amount and options.
void TForm900::Emboss() {
  Ui::TForm900Ui& ui = *FUi;
  const bool rugged = ui.RadioButton2->isChecked();
  const bool topographical = ui.RadioButton3->isChecked();
  // The colour option belongs to the plain and topographical kinds. ScrollBar10 and CheckBox2
  // serve the rugged kind, ScrollBar11 the topographical one.
  ui.CheckBox1->setEnabled(!rugged);
  ui.ScrollBar10->setEnabled(rugged);
  ui.CheckBox2->setEnabled(rugged);
  ui.ScrollBar11->setEnabled(topographical);
  const int item = ui.ComboBox1->currentIndex();
  // A combo without a selection reports -1, which must not reach the array, so aiLeft stands in
  // for it.
  const TaiDirection direction = item >= 0 ? Directions[item] : aiLeft;
  const bool isColor = ui.CheckBox1->isChecked();
  const int amount = Value(ui.ScrollBar9);
  // Capturing locals by reference is fine here because Effect() runs the function before it
  // returns. If Effect() declines, the enabling above has still taken place.
  Effect([&](TaiBitmap& bitmap) {
    if (rugged)
      ai_RuggedRustyEmboss(bitmap, direction, amount, Value(FUi->ScrollBar10),
                           FUi->CheckBox2->isChecked(), FRandom);
    else if (topographical)
      ai_TopographicalEmboss(bitmap, direction, isColor, amount, Value(FUi->ScrollBar11));
    else
      ai_Emboss(bitmap, static_cast<uint8_t>(amount), direction, isColor);
  });
}

void TForm900::Mirror() {
  // With both boxes checked the photo ends up turned by 180 degrees. With neither, the function
  // changes nothing, but Effect() has put the unmirrored photo back.
  Effect([horizontal = FUi->CheckBox3->isChecked(),
          vertical = FUi->CheckBox4->isChecked()](TaiBitmap& bitmap) {
    if (horizontal) ai_HorizontalMirror(bitmap);
    if (vertical) ai_VerticalMirror(bitmap);
  });
}

void TForm900::BrushDrawing() {
  Ui::TForm900Ui& ui = *FUi;
  Effect([&](TaiBitmap& bitmap) {
    ai_MonoBrushDrawing(bitmap, Colour(ui.Panel6), Colour(ui.Panel7), ByteValue(ui.ScrollBar20),
                        ByteValue(ui.ScrollBar21), ByteValue(ui.ScrollBar22), FRandom);
  });
}

void TForm900::AlphaGradient() {
  Ui::TForm900Ui& ui = *FUi;
  Effect([&](TaiBitmap& bitmap) {
    // max() turns the -1 of an empty selection into item 0 before the cast.
    ai_AddAlphaGradient(bitmap, Colour(ui.Panel9), Colour(ui.Panel8), ByteValue(ui.ScrollBar23),
                        static_cast<TaiGradShape>(std::max(0, ui.ComboBox2->currentIndex())));
  });
}

void TForm900::Interlace() {
  Ui::TForm900Ui& ui = *FUi;
  Effect([&](TaiBitmap& bitmap) {
    ai_Interlaced(bitmap, Colour(ui.Panel10), ByteValue(ui.ScrollBar24), ByteValue(ui.ScrollBar25),
                  ByteValue(ui.ScrollBar26));
  });
}

// The frame kind enables its own controls and runs with the width, alpha and shape.
void TForm900::Frame() {
  Ui::TForm900Ui& ui = *FUi;
  const bool simple = ui.RadioButton4->isChecked();
  const bool gradient = ui.RadioButton5->isChecked();
  const bool artistic = ui.RadioButton6->isChecked();
  ui.ComboBox4->setEnabled(artistic);
  // The simple frame uses one colour and the gradient frame two. The artistic and bitmap frames
  // take none, so both panels are disabled for them.
  ui.Panel11->setEnabled(simple || gradient);
  ui.Panel12->setEnabled(gradient);
  ui.CheckBox5->setEnabled(!simple);
  const int width = Value(ui.ScrollBar27);
  const uint8_t alpha = ByteValue(ui.ScrollBar28);
  const auto shape = static_cast<TaiGradShape>(std::max(0, ui.ComboBox3->currentIndex()));
  const bool feathering = ui.CheckBox5->isChecked();
  // The last branch, taken when none of the first three kinds is checked, draws the frame from
  // FTexture.
  Effect([&](TaiBitmap& bitmap) {
    if (simple)
      ai_AddSimpleFrame(bitmap, width, alpha, Colour(ui.Panel11), shape);
    else if (gradient)
      ai_AddGradientFrame(bitmap, width, alpha, Colour(ui.Panel11), Colour(ui.Panel12), shape,
                          feathering);
    else if (artistic)
      ai_AddArtisticFrame(bitmap, width, alpha, shape,
                          static_cast<TaiFrameType>(std::max(0, ui.ComboBox4->currentIndex())),
                          feathering, FRandom);
    else
      ai_AddBitmapFrame(bitmap, FTexture, width, alpha, shape, feathering);
  });
}

void TForm900::ColourPanel(QPushButton* panel, std::function<void()> effect) {
  // Gives the panel an entry in FColours from the start, before an effect can ask for its colour.
  SetColour(panel, Black);
  On(panel, &QPushButton::clicked, [this, panel, effect = std::move(effect)] {
    // A cancelled dialog returns no colour and the panel keeps its own. The effect runs in either
    // case, so a click also applies it with the present colours.
    if (const std::optional<QColor> chosen = ColorDialog(this, ToQColor(Colour(panel))))
      SetColour(panel, Rgb(chosen->red(), chosen->green(), chosen->blue()));
    effect();
  });
}

// A disabled panel shows its colour faded towards the form's grey, with a light border,
// so that it reads as unavailable like the controls around it.
void TForm900::SetColour(QPushButton* panel, TColor colour) {
  // FColours holds the real colour. The style sheet below is for display, and the faded shade does
  // not reach the effects.
  FColours[panel] = colour;
  const QColor shown = ToQColor(colour);
  // One part colour to two parts grey 212: black 0 becomes 141 and white 255 becomes 226.
  const auto fade = [](int value) { return (value + 2 * 212) / 3; };
  const QColor faded(fade(shown.red()), fade(shown.green()), fade(shown.blue()));
  panel->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; border: 1px solid #808080; }"
                     "QPushButton:disabled { background-color: %2; border: 1px solid #c0c0c0; }")
          .arg(shown.name(), faded.name()));
}

// Every effect control back to its first value; no effect runs meanwhile.
void TForm900::ResetEffects() {
  Ui::TForm900Ui& ui = *FUi;
  // Setting the controls fires their handlers, which still update labels and enabling, while
  // Effect() declines. The preview is therefore not redrawn here, and the callers restore or clear
  // it themselves.
  FResetting = true;
  const std::pair<QScrollBar*, int> values[] = {
      {ui.ScrollBar1, 0},    {ui.ScrollBar2, 0},    {ui.ScrollBar3, 0},    {ui.ScrollBar4, 0},
      {ui.ScrollBar5, 0},    {ui.ScrollBar6, 0},    {ui.ScrollBar14, 0},   {ui.ScrollBar15, 0},
      {ui.ScrollBar7, 1},    {ui.ScrollBar8, 1},    {ui.ScrollBar9, 1},    {ui.ScrollBar10, 50},
      {ui.ScrollBar11, 50},  {ui.ScrollBar12, 0},   {ui.ScrollBar13, 0},   {ui.ScrollBar16, 0},
      {ui.ScrollBar17, 0},   {ui.ScrollBar18, 255}, {ui.ScrollBar19, 150}, {ui.ScrollBar20, 1},
      {ui.ScrollBar21, 255}, {ui.ScrollBar22, 255}, {ui.ScrollBar23, 50},  {ui.ScrollBar24, 1},
      {ui.ScrollBar25, 1},   {ui.ScrollBar26, 50},  {ui.ScrollBar27, 20},  {ui.ScrollBar28, 50}};
  for (const auto& [bar, value] : values)
    bar->setValue(value);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      ui.StringGrid1->item(row, column)->setText(row == 1 && column == 1 ? "1" : "0");
  ui.Edit1->setText(QStringLiteral("1"));
  ui.ComboBox1->setCurrentIndex(LeftItem);
  // The enum value serves as item number, which holds as long as the name arrays follow the enums.
  ui.ComboBox2->setCurrentIndex(gsRoundRect);
  ui.ComboBox3->setCurrentIndex(gsRoundRect);
  ui.ComboBox4->setCurrentIndex(ftAsphalt);
  ui.RadioButton1->setChecked(true);
  ui.CheckBox1->setChecked(false);
  ui.CheckBox2->setChecked(true);
  ui.CheckBox3->setChecked(false);
  ui.CheckBox4->setChecked(false);
  SetColour(ui.Panel6, BrushBlue);
  SetColour(ui.Panel7, White);
  SetColour(ui.Panel9, Black);
  SetColour(ui.Panel8, White);
  SetColour(ui.Panel10, Black);
  SetColour(ui.Panel11, Black);
  SetColour(ui.Panel12, White);
  ui.RadioButton4->setChecked(true);
  ui.CheckBox5->setChecked(false);
  // The kinds' controls enabled as the first kinds want them.
  Emboss();
  // Called directly, because setChecked() on a radio button that is already checked emits nothing
  // and would leave the enabling undone.
  Frame();
  // Released last, after Emboss() and Frame(), so that neither of them draws on the photo during
  // the reset.
  FResetting = false;
}
