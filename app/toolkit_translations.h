// Qt's own texts (standard buttons, file dialogs) in the desktop's language,
// as Windows gives its own dialogs in the system's language. The program's
// own texts are Swedish whatever the locale.
#pragma once

class QCoreApplication;

namespace fennotra::app {

// Installs Qt's catalogue for the user's locale, from Qt's translations
// folder, on `app`. A locale with no catalogue (English among them) keeps
// Qt's English texts. True when a catalogue was installed.
bool installToolkitTranslations(QCoreApplication& app);

} // namespace fennotra::app
