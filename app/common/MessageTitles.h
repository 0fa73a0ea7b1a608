// The titles the forms' warnings, refusals and error messages share.
#pragma once

#include <QString>

inline const QString Attention = QStringLiteral("Figyelem:");
inline const QString ErrorTitle = QStringLiteral("Hiba történt:");
