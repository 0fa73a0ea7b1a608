// The links of a partner's record: the e-mail address opens the user's mail program, the
// web address the browser. Both come from the shared database, so neither may name a
// program, a path or another kind of address.
#pragma once

#include <QString>

// An empty address: "Nincs megadva az e-mail cím !"; otherwise a "mailto:" address with
// the text percent-encoded as one address (a "?" or "&" in it adds no header). A text that
// is no mail address: "Hibás az e-mail cím !". Messages are titled "Figyelem:".
void OpenPartnerMail(const QString& email);

// An empty address: "Nincs megadva az Internet cím !"; "http:" and "https:" addresses
// open as they are, a bare host ("www.pelda.hu") as "http://www.pelda.hu"; anything else
// (a path, "file:", a program name, a mail address, another scheme): "Hibás az Internet
// cím !". Messages are titled "Figyelem:".
void OpenPartnerWeb(const QString& www);

// The address book's links, opened by a double click: "mailto:" followed by the trimmed
// e-mail address, and the trimmed web address, each only when the partners' rules above let
// it through. An empty field or a refused address shows "A megadott cím nem nyitható meg !"
// titled "Figyelem:" and opens nothing.
void OpenContactMail(const QString& email);
void OpenContactWeb(const QString& www);
