// Qt's standard buttons in the language of the locale the suite runs in
// (ctest runs it under a Swedish and an English one), beside the program's
// own Swedish texts.
#include "tests/qt_support/modal_watch.h"
#include "tests/qt_support/qt_printing.h"
#include "ui/qt/QtDialogs.h"

#include <QAbstractButton>
#include <QLocale>
#include <QMessageBox>
#include <gtest/gtest.h>

namespace fennotra::testing {
namespace {

QString buttonText(QMessageBox* box, QMessageBox::StandardButton which) {
    return box->button(which)->text().remove(QLatin1Char('&'));
}

TEST(ToolkitLanguage, theQuestionsButtonsSpeakTheLocalesLanguage) {
    const bool swedish = QLocale().language() == QLocale::Swedish;
    ASSERT_TRUE(swedish || QLocale().language() == QLocale::English)
        << QLocale().name().toStdString();
    QString yes, no, text;
    whenModalShows([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        yes = buttonText(box, QMessageBox::Yes);
        no = buttonText(box, QMessageBox::No);
        text = box->text();
        box->button(QMessageBox::No)->click();
    });

    ui::QtDialogs dialogs;
    EXPECT_FALSE(dialogs.confirm(nullptr, QStringLiteral("Vill du radera bilderna?"),
                                 QStringLiteral("Radera")));

    EXPECT_EQ(yes, swedish ? QStringLiteral("Ja") : QStringLiteral("Yes"));
    EXPECT_EQ(no, swedish ? QStringLiteral("Nej") : QStringLiteral("No"));
    EXPECT_EQ(text, QStringLiteral("Vill du radera bilderna?"));
}

} // namespace
} // namespace fennotra::testing
