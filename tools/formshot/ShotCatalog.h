// The forms formshot can show: each registers the form under a name and the scripts
// that bring it into a state worth looking at.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>

struct TShotForm {
  // Registers the form (Forms::Register) and answers it.
  std::function<QWidget&()> Create;
  // Named scripts run on the shown form; one may open a modal box, which is then shot
  // beside the form.
  std::map<std::string, std::function<void(QWidget&)>> Scripts;
};

std::map<std::string, TShotForm>& ShotCatalog();

// Adds a form at static initialisation: static const bool added = AddShotForm(...).
bool AddShotForm(const std::string& name, TShotForm form);

// "program:TFormNN": that form of the whole program, made as at start-up; nothing for other
// names.
std::optional<TShotForm> ProgramShotForm(const std::string& name);
