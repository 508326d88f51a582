#include "app/toolkit_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace fennotra::app {

namespace {

// Some languages have only Qt's older whole catalogue (Debian: qt_sv.qm, no
// qtbase_sv.qm), where the standard buttons' texts are under the button box,
// while Qt 6 asks for them under the platform theme. They are looked up there
// too, so that "Yes" is "Ja" in those languages as well.
class ToolkitTranslator final : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (text.isEmpty() && qstrcmp(context, "QPlatformTheme") == 0)
            text = QTranslator::translate("QDialogButtonBox", source, disambiguation, n);
        return text;
    }
};

} // namespace

bool installToolkitTranslations(QCoreApplication& app) {
    auto* translator = new ToolkitTranslator(&app);
    // "qt" is Qt's catalogue for a language: where qtbase has one, a small
    // file that loads it (and the other modules'); else the older whole one.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(), QStringLiteral("qt"), QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace fennotra::app
