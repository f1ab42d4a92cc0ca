// The configurator's numeric field: a spin box that keeps its key's range and step. Typing is
// never cut short (a number past the range stays in the field as typed until it is taken); the
// typed text is taken on Enter, when the field loses the focus, or by commit() (Save), and then
// accepted, clamped or refused by the rule, a refusal keeping the value before it. A clamped or
// refused number, and a value from the file outside the rule, turn the field pale red with the
// reason in its tooltip until the next value is taken.
//
// Values from the document go in with showValue(), which runs no change handler and does not
// count as typed; typed() tells the save whether the installer gave the field a value, so a value
// nobody typed (a file's value outside the range, shown clamped) is never written in its place.
// valueChanged fires only when a value is taken (no keyboard tracking).
#pragma once

#include "setup/numberrule.h"

#include <QSpinBox>
#include <QString>

namespace kavox::setup {

class NumberField : public QSpinBox {
public:
    NumberField(QWidget* parent, const NumberRule& rule);

    const NumberRule& rule() const { return rule_; }

    // A value from the document (no change handler runs; typed() becomes false). A value outside
    // the rule is shown at the nearest end of the range, with the sign.
    void showValue(int v);
    // The value the document holds for this field as far as the field knows: the typed one when
    // typed(), else the one given to showValue.
    int documentValue() const { return typed_ ? value() : shownValue_; }
    // True once a value was typed or stepped and taken since the last showValue.
    bool typed() const { return typed_; }
    // Takes the text being typed now, as Enter would.
    void commit();
    // commit() on the field that has the keyboard focus, if it is a NumberField (before a save:
    // a menu command leaves the focus where it was).
    static void commitFocused();
    // The field back on shown (not counted as typed) with the sign and note: a change handler
    // that refuses a value the range allows.
    void refuse(int shown, const QString& note);

    // The sign: shown after a clamped or refused number or for a file value outside the rule.
    bool signShown() const { return signShown_; }
    QString signText() const { return signShown_ ? toolTip() : QString(); }

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void stepBy(int steps) override;

private:
    void setSign(const QString& note);
    void clearSign();
    void afterTaking();

    NumberRule rule_;
    bool typed_ = false;
    bool showing_ = false;  // inside showValue / refuse: valueChanged is not the installer's
    int shownValue_ = 0;
    bool signShown_ = false;
    QString plainToolTip_;
    mutable bool verdictPending_ = false;  // fixup read a number that was not accepted
    mutable QString pendingNote_;
};

}  // namespace kavox::setup
