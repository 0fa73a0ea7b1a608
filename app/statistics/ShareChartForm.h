// The share pie windows: one chosen row of a statistics window against the whole, as a
// pie of two slices (the row's share in blue, labelled with what the row is, and the rest
// in red, "Egyéb"). They read no data: the caller hands the row over (TSharePie), the
// window draws the count view, shows itself modally, and afterwards puts its measure
// buttons back into their neutral wording. Members with measure buttons switch the pie
// between the count and the sums. Every member is one TShareChartSpec.
#pragma once

#include "Share.h"
#include "UiForms.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Ui {
class ShareChart;
}
class QLabel;
class QPushButton;
class TChartView;

enum class TShareLayout {
  Measures,  // details, the measure panel and a button per measure
  CountOnly, // details with the whole's line, no measure buttons
  Bare,      // the chart alone
};

// One pie window. Measures are indexed by TShareMeasure; button n + 1 draws measure n.
struct TShareChartSpec {
  std::string_view FormId{};
  TShareLayout Layout{};
  std::array<bool, 4> Measures{}; // which measure buttons the window has
  // Label7's name of each measure, with the invoice wording (v_szamla) and without.
  std::array<std::string_view, 4> InvoiceNames{};
  std::array<std::string_view, 4> PlainNames{};
  // The buttons' design wording, and the neutral wording callers give back after a
  // showing (an empty caption: the design's).
  std::array<TButtonText, 4> Design{};
  std::array<TButtonText, 4> Neutral{};
};

// A part's share of a whole for the pies; a whole of 0 has no share and reads 0.
int MeasureShare(int64_t part, int64_t whole);

class TShareChartForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TShareChartForm(const TShareChartSpec& spec);
  ~TShareChartForm() override;

  // The caller's hand-over: fills the window from pie, draws the count view, shows the
  // window modally and, once it has closed, gives the buttons their neutral wording.
  void ShowShare(const TSharePie& pie);
  // Fills the window as ShowShare does, without showing it (screenshots, tests).
  void Fill(const TSharePie& pie);
  // What the caller does when the window has closed.
  void RestoreNeutral();

  // A measure button: draws the measure's view.
  void MeasureClick(TShareMeasure measure);

  const TShareChartSpec& Spec() const { return FSpec; }
  TChartView& Chart1() const;
  // Label n or Button n of the window; nullptr when the member has none.
  QLabel* Label(int number) const;
  QPushButton* Button(int number) const;

  // The caller's fields: wholes, the row's parts, the titles of the four measures, the
  // label of the row's slice, and whether the sums are invoice totals.
  // Counts and sums in 64 bits: a firm's yearly totals pass 2^31 forints.
  int64_t v_all_elof = 0, v_all_bar = 0, v_all_ar = 0, v_all_ert = 0;
  int64_t v_elof = 0, v_bar = 0, v_ar = 0, v_ert = 0;
  QString v_t_elof, v_t_bar, v_t_ar, v_t_ert;
  QString v_dcsz;
  bool v_szamla = false;

protected:
  // The measure's name in Label7.
  virtual QString MeasureName(TShareMeasure measure) const;
  // Whether the VAT button stays disabled whatever is drawn (a single-sum caller).
  virtual bool VatLocked() const { return false; }
  // The form id of the window that opened the showing in progress or the last one.
  const std::string& Opener() const { return FOpener; }

private:
  void DrawSlices(int share);
  void SetTitle(const QString& title);
  void LayOut();

  const TShareChartSpec& FSpec;
  std::unique_ptr<Ui::ShareChart> FUi;
  std::string FOpener;
};

// The router the result windows reach through ShareChart(): it shows the pie window the
// hand-over names when that window is registered, and nothing otherwise.
void RegisterShareCharts();
