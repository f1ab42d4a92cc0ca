// Typing into a configurator field key by key, as an installer does.
#pragma once

#include <QAbstractSpinBox>
#include <QTest>

namespace kavox::setup::testing {

// Replaces the field's text by typing, key by key; Enter takes it when enter is true.
inline void typeInto(QAbstractSpinBox* field, const QString& text, bool enter = true) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    if (enter) QTest::keyClick(field, Qt::Key_Return);
}

}  // namespace kavox::setup::testing
