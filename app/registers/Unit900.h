// TForm900: scanning a product photo. The form lists the scanners the system knows, scans
// one picture on a worker thread behind a "Beolvasás…" box that can cancel it, keeps a
// reduced working copy of the scan and shows it with at most one photo effect applied: each
// effect control starts again from the working copy, so effects never accumulate. "Tárol"
// hands the preview to the product form waiting for a picture (IPhotoTarget).
#pragma once

#include "Imaging.h"
#include "UiForms.h"

#include <functional>
#include <map>
#include <memory>

class QAbstractButton;
class QDialog;
class QPushButton;
class QScrollBar;
class TScanDevice;
struct TScanResult;

namespace Ui {
class TForm900Ui;
}

class TForm900 : public TOrmForm {
  Q_OBJECT

public:
  static constexpr std::string_view FormId = "TForm900";
  TForm900();
  ~TForm900() override;

  // The picture the form was handed by the last scan, its working copy and the preview.
  const TaiBitmap& ScannedPicture() const { return FScan; }
  const TaiBitmap& WorkingCopy() const { return FWork; }
  const TaiBitmap& Preview() const;
  // Seeds the effects that draw random numbers (noise, spray, drawings, artistic frames).
  void SeedEffects(uint32_t seed) { FRandom = TaiRandom(seed); }
  // The post-scan step: a scan's result, as the scanner delivers it on this thread. A
  // picture becomes the scan with its working copy; an error is shown; then the buttons and
  // the effect panel follow whether a scan is present.
  void PostScan(const TScanResult& result);
  // Whether the scanner list is being read (the form shows it is looking meanwhile).
  bool Looking() const { return FListed != FListing; }
  // Network scanners are listed too (asking the network broadcasts); off at first.
  void SetNetworkScanners(bool on) { FNetworkScanners = on; }

protected:
  void FormShow() override;

private:
  // (Re)starts the scanner interface, reading the scanner list on a worker; when it is
  // there, "Beolvas" is enabled on success, otherwise both buttons stay disabled and the
  // user is told (DevicesListed). fillList refills the source list.
  void StartDevice(bool fillList);
  void DevicesListed(bool fillList, bool available);
  void Scan();
  // "Beolvas", "Tárol" and the effect panel as a scan is present or not.
  void ScanState();
  void NewScan();
  void Discard();
  void Store();

  void ResetEffects();
  void RestoreEffectPreview();
  // Runs one effect on a fresh copy of the working copy, under the hourglass.
  template <typename F> void Effect(F&& effect);
  void ConnectEffects();
  void OnValue(QScrollBar* bar, std::function<void()> effect);
  void CustomFilter();
  void Emboss();
  void Mirror();
  void BrushDrawing();
  void AlphaGradient();
  void Interlace();
  void Frame();
  // A colour panel: a click asks for a new colour, then runs the group's effect again.
  void ColourPanel(QPushButton* panel, std::function<void()> effect);
  void SetColour(QPushButton* panel, TColor colour);
  TColor Colour(QPushButton* panel) const { return FColours.at(panel); }
  int Value(QScrollBar* bar) const;
  uint8_t ByteValue(QScrollBar* bar) const;

  std::unique_ptr<Ui::TForm900Ui> FUi;
  std::unique_ptr<TScanDevice> FDevice;
  QDialog* FScanBox = nullptr; // the "Beolvasás…" box while a scan runs
  TaiBitmap FScan;
  TaiBitmap FWork;
  TaiBitmap FTexture;
  TaiRandom FRandom;
  std::map<const QPushButton*, TColor> FColours;
  bool FResetting = false;
  bool FNetworkScanners = false;
  int FListing = 0; // the listings started, and the last one whose answer came
  int FListed = 0;
};
