// The configurator's numeric field: a spin box that keeps its key's range and step. Typing is
// never cut short (a number past the range stays in the field as typed until it is taken); the
// typed text is taken on Enter, when the field loses the focus, or by commit() (Save), and then
// accepted, clamped or refused by the rule, a refusal keeping the value before it. A clamped or
// refused number, and a value from the file outside the rule, turn the field pale red with the
// reason in its tooltip until the next value is taken.
//
// Values from the document go in with showValue(), which runs no change handler and does not
// count as typed; a value outside the rule is shown as the nearest allowed one, and that is the
// value the field holds for the document (what is saved is what is shown). valueChanged fires
// only when a value is taken (no keyboard tracking).
#pragma once

#include "setup/numberrule.h"

#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>

namespace kavox::setup {

// The pale red sign of a field with its reason in the tooltip (the field's own tooltip comes
// back when the sign goes).
class FieldSign {
public:
    explicit FieldSign(QWidget* field) : field_(field) {}
    void show(const QString& note);
    void clear();
    bool shown() const { return shown_; }
    QString text() const;

private:
    QWidget* field_;
    bool shown_ = false;
    QString plainToolTip_;
};

class NumberField : public QSpinBox {
public:
    NumberField(QWidget* parent, const NumberRule& rule);

    const NumberRule& rule() const { return rule_; }

    // A value from the document (no change handler runs; typed() becomes false). A value outside
    // the rule is shown as the nearest allowed value, with the sign.
    void showValue(int v);
    // The value the field holds for the document: the typed one when typed(), else the one shown
    // by showValue or refuse.
    int documentValue() const { return typed_ ? value() : shownValue_; }
    // True once a value was typed or stepped and taken since the last showValue.
    bool typed() const { return typed_; }
    // Takes the text being typed now, as Enter would.
    void commit();
    // commit() on the field that has the keyboard focus, if it is a NumberField or a
    // DecimalField (before a save:
    // a menu command leaves the focus where it was).
    static void commitFocused();
    // The field back on shown (not counted as typed) with the sign and note: a change handler
    // that refuses a value the range allows.
    void refuse(int shown, const QString& note);

    // The sign: shown after a clamped or refused number or for a file value outside the rule.
    bool signShown() const { return sign_.shown(); }
    QString signText() const { return sign_.text(); }

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void stepBy(int steps) override;

private:
    void afterTaking();

    NumberRule rule_;
    bool typed_ = false;
    bool showing_ = false;  // inside showValue / refuse: valueChanged is not the installer's
    int shownValue_ = 0;
    bool changedFromDocument_ = false;  // showValue got a value outside the rule
    FieldSign sign_{this};
    mutable bool verdictPending_ = false;  // fixup read a number that was not accepted
    mutable QString pendingNote_;
};

// The same for fractional numbers (latitude and longitude): never cut while typing, taken on
// Enter, on leaving the field or by commit(), refused with the sign when outside the rule.
class DecimalField : public QDoubleSpinBox {
public:
    DecimalField(QWidget* parent, const DecimalRule& rule);

    const DecimalRule& rule() const { return rule_; }
    // A value from the document (no change handler runs).
    void showValue(double v);
    void commit();
    bool signShown() const { return sign_.shown(); }
    QString signText() const { return sign_.text(); }

protected:
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& text) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;

private:
    void afterTaking();

    DecimalRule rule_;
    FieldSign sign_{this};
    mutable bool verdictPending_ = false;
    mutable QString pendingNote_;
};

}  // namespace kavox::setup
