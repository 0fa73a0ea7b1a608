// The fixture of the overview tests: the program's tables on a fresh database, the data
// module installed, every report preview recorded (its name, texts and display list)
// instead of shown.
#pragma once

#include "AppFixture.h"
#include "DataModule2.h"
#include "FormDriver.h"
#include "ProgramData.h"
#include "QRDocument.h"
#include "QuickRep.h"
#include "UiShell.h"

#include "DbGrid.h"

#include <functional>
#include <string>
#include <vector>

inline const QString Attention = "Figyelem:";
inline const QString PartnerSearch = "Partner keresés:";

// Everything a report previewed: its name and the texts of its pages in reading order.
struct TPreviewed {
  std::string Report;
  QStringList Texts;
  TQRDocument Document;
};

class OverviewTest : public AppFixture {
protected:
  void SetUp() override {
    AppFixture::SetUp();
    SetDataModule2(DataModule.get());
    SetQRPreviewHook([this](const TQuickReport& report, const TQRDocument& document) {
      TPreviewed shown{report.Name(), {}, document};
      for (int page = 0; page < document.PageCount; ++page)
        for (const QString& text : document.PageTexts(page))
          shown.Texts.push_back(text);
      Previews.push_back(shown);
      if (OnPreview) OnPreview();
    });
  }
  void TearDown() override {
    SetQRPreviewHook({});
    SetUrlOpener({});
    Forms::Clear();
    SetDataModule2(nullptr);
    AppFixture::TearDown();
  }

  template <typename TForm> TForm& Open() {
    TForm& form =
        Forms::IsRegistered(TForm::FormId) ? Forms::Get<TForm>() : Forms::Register<TForm>();
    FormDriver(form).Show();
    return form;
  }

  void SeedPartners() {
    Seed("Partner", {"NEV", "IRSZAM", "TELEP", "UTCA", "HAZSZ", "EMAIL", "WWW"},
         {{"Alfa Kft.", "1111", "Budapest", "Fő utca", "2", "", ""},
          {"Béta Bt.", "6720", "Szeged", "Kárász u.", "5", "info@pelda.hu", "www.pelda.hu"},
          {"O'Brien Ltd.", "9021", "Győr", "Baross út", "1", "", "/usr/bin/xterm"}});
  }

  // Two receivables (and payables, performances, other claims) with settlements: B2 of
  // Béta Bt. with two, A'1 of O'Brien Ltd. with one, C3 of a partner that is not stored.
  void SeedClaims() {
    const std::vector<std::vector<Variant>> rows = {
        {"A'1", "O'Brien Ltd.", 400.0, 600.0, false, "Tárolt cím A'1"},
        {"B2", "Béta Bt.", 2500.0, 0.0, true, "Tárolt cím B2"},
        {"C3", "Nincs Ilyen Kft.", 0.0, 10.0, false, "Tárolt cím C3"}};
    const struct {
      const char* Table;
      const char* Key;
      const char* Partner;
      const char* Address; // the address stored in the claim; nullptr: none
    } heads[] = {{"Vev_sz_k", "SZLASZ", "VEVO", nullptr},
                 {"Szall_sz_t", "SZLASZ", "SZALL", nullptr},
                 {"Alv_telj", "SZLASZ", "PARTNER", "PARTNER_CIM"},
                 {"Egy_Kov_Kot", "BIZONYLAT", "CIMZ_KEDV_NEV", "CIMZ_KEDV_CIM"}};
    for (const auto& h : heads) {
      std::vector<std::string> columns = {h.Key, h.Partner, "KIEGY", "MEGFIZ", "SUMKIEGY"};
      std::vector<std::vector<Variant>> values = rows;
      for (auto& row : values)
        if (!h.Address) row.pop_back();
      if (h.Address) columns.push_back(h.Address);
      Seed(h.Table, columns, values);
      Seed(std::string(h.Table) + "_tet", {h.Key, "FIZMOD", "DAT", "OSSZEG"},
           {{"B2", "Átutalás", "2026.01.10", 1500.0},
            {"B2", "Készpénz", "2026.01.20", 1000.0},
            {"A'1", "Átutalás", "2026.02.01", 400.0}});
    }
  }

  static QStringList Titles(const TDBGrid& grid) {
    QStringList titles;
    for (int i = 0; i < grid.ColumnCount(); ++i)
      titles.push_back(grid.Column(i).Title);
    return titles;
  }

  std::vector<TPreviewed> Previews;
  std::function<void()> OnPreview;
};
