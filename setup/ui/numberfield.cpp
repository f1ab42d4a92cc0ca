/*
 * Provides spin boxes for whole and decimal numbers that check typed text against a rule and, when
 * an entry is refused or adjusted, colour themselves and explain why in the tooltip. Qt calls
 * validate while the user types and fixup when unacceptable text is to be taken; fixup only stores
 * its note. afterTaking then shows that note or clears the sign, once editing finishes or commit
 * is called. Values set by the program go through showValue, which blocks signals and drops any
 * pending note.
 */
#include "setup/ui/numberfield.h"

#include <QApplication>
#include <QPalette>
#include <QSignalBlocker>

#include <algorithm>

namespace kavox::setup {

namespace {

const QColor kSignColour(255, 205, 205);

bool numberShaped(const QString& t) {
    // An optional sign, digits and decimal separators (kept as typed, so that the refusal quotes
    // them); the length is bounded so a stuck key cannot run on forever.
    if (t.size() > 12) return false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) continue;
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) continue;
        if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))) continue;
        return false;
    }
    return true;
}

}  // namespace

NumberField::NumberField(QWidget* parent, const NumberRule& rule) : QSpinBox(parent), rule_(rule) {
    setRange(rule.min, rule.max);
    setSingleStep(std::max(1, rule.step));
    // Without keyboard tracking valueChanged does not fire for each key, so half-typed numbers are
    // not announced. Text still being typed has to be taken with commit.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    shownValue_ = value();
    connect(this, &QSpinBox::valueChanged, this, [this](int) {
        if (!showing_) typed_ = true;
    });
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { afterTaking(); });
}

void NumberField::showValue(int v) {
    showing_ = true;
    {
        const QSignalBlocker block(this);
        setValue(NearestAllowed(rule_, v));
    }
    showing_ = false;
    typed_ = false;
    shownValue_ = value();
    verdictPending_ = false;
    // A stored value that breaks the rule is displayed as the nearest allowed one. This flag keeps
    // the sign that says so alive until the user really changes the number.
    changedFromDocument_ = !Allowed(rule_, v);
    if (!changedFromDocument_)
        sign_.clear();
    else
        sign_.show(QString::fromStdString(StoredOutsideNote(rule_, v)));
}

// interpretText takes the text but does not emit editingFinished, so the follow-up step is called
// by hand.
void NumberField::commit() {
    interpretText();
    afterTaking();
}

void NumberField::commitFocused() {
    // Climbs from the focused widget through its parents, so focus on a child inside a field also
    // counts. If no field is found, nothing happens.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (auto* f = dynamic_cast<NumberField*>(w)) {
            f->commit();
            return;
        } else if (auto* d = dynamic_cast<DecimalField*>(w)) {
            d->commit();
            return;
        }
}

void NumberField::refuse(int shown, const QString& note) {
    showing_ = true;
    {
        const QSignalBlocker block(this);
        setValue(shown);
    }
    showing_ = false;
    typed_ = false;
    shownValue_ = shown;
    sign_.show(note);
}

QValidator::State NumberField::validate(QString& text, int&) const {
    const QString t = text.trimmed();
    if (!numberShaped(t)) return QValidator::Invalid;
    bool ok = false;
    const long long v = t.toLongLong(&ok);
    // Text such as "-" or "1.5" has a permitted shape but is no whole number. It stays
    // Intermediate, so typing can go on and fixup gets to see it.
    return ok && Allowed(rule_, v) ? QValidator::Acceptable : QValidator::Intermediate;
}

void NumberField::fixup(QString& text) const {
    const NumberReading r = ReadNumber(text.toStdString(), rule_, value());
    if (r.verdict == NumberVerdict::Accepted) return;
    verdictPending_ = true;
    pendingNote_ = QString::fromStdString(r.note);
    // A clamped number replaces the text and is then taken. Any other refused text stays as it is,
    // and the correction mode brings back the previous value.
    if (r.verdict == NumberVerdict::Clamped) text = QString::number(r.value);
}

int NumberField::valueFromText(const QString& text) const {
    return text.trimmed().toInt();
}

QString NumberField::textFromValue(int value) const {
    return QString::number(value);
}

void NumberField::stepBy(int steps) {
    // Steps land on the rule's grid even from a value off it.
    const long long step = std::max(1, rule_.step);
    const long long v = value();
    // The grid point at or below the value. With min 0, step 5 and value 7 this is 5: one step up
    // gives 10, one step down gives 5, not 0. From 10, which is on the grid, one step down gives
    // 5.
    const long long below = rule_.min + (v - rule_.min) / step * step;
    long long target = steps > 0 ? below + steps * step : (below == v ? below + steps * step : below + (steps + 1) * step);
    // The highest grid point within the range: with min 0, step 5 and max 23 it is 20, so stepping
    // never stops at 23.
    const long long top = rule_.min + (static_cast<long long>(rule_.max) - rule_.min) / step * step;
    target = std::clamp<long long>(target, rule_.min, top);
    setValue(static_cast<int>(target));
    sign_.clear();
}

// A note from fixup comes first. Otherwise the sign goes out, unless it reports a stored value
// that the user has only passed through without changing.
void NumberField::afterTaking() {
    if (verdictPending_) {
        verdictPending_ = false;
        sign_.show(pendingNote_);
    } else if (typed_ || !changedFromDocument_) {
        sign_.clear();
    }
}

void FieldSign::show(const QString& note) {
    // Saved only on the first show; a second one would otherwise keep the earlier note as the
    // field's ordinary tooltip.
    if (!shown_) plainToolTip_ = field_->toolTip();
    shown_ = true;
    QPalette p = field_->palette();
    p.setColor(QPalette::Base, kSignColour);
    field_->setPalette(p);
    field_->setToolTip(note);
}

void FieldSign::clear() {
    if (!shown_) return;
    shown_ = false;
    // An empty palette drops the field's own colours and lets the inherited ones through again.
    field_->setPalette(QPalette());
    field_->setToolTip(plainToolTip_);
}

QString FieldSign::text() const {
    return shown_ ? field_->toolTip() : QString();
}

DecimalField::DecimalField(QWidget* parent, const DecimalRule& rule) : QDoubleSpinBox(parent), rule_(rule) {
    // Decimals must be set before the range, because QDoubleSpinBox rounds the limits to the
    // decimals in force. A limit of 0.125 would lose its third place under the default of two.
    setDecimals(rule.decimals);
    setRange(rule.min, rule.max);
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { afterTaking(); });
}

void DecimalField::showValue(double v) {
    {
        const QSignalBlocker block(this);
        setValue(v);
    }
    verdictPending_ = false;
    sign_.clear();
}

void DecimalField::commit() {
    interpretText();
    afterTaking();
}

QValidator::State DecimalField::validate(QString& text, int&) const {
    const QString t = text.trimmed();
    if (t.size() > 24) return QValidator::Invalid;
    int separators = 0;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) continue;
        // Point and comma both count as the separator, but only once: in "1.5.2" the second point
        // falls through to Invalid.
        if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && ++separators == 1) continue;
        if (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))) continue;
        return QValidator::Invalid;
    }
    const DecimalReading r = ReadDecimal(t.toStdString(), rule_, value());
    return r.verdict == NumberVerdict::Accepted ? QValidator::Acceptable : QValidator::Intermediate;
}

// The text is never rewritten here, so a refused entry gives way to the previous value and the
// note explains it.
void DecimalField::fixup(QString& text) const {
    const DecimalReading r = ReadDecimal(text.toStdString(), rule_, value());
    if (r.verdict == NumberVerdict::Accepted) return;
    verdictPending_ = true;
    pendingNote_ = QString::fromStdString(r.note);
}

double DecimalField::valueFromText(const QString& text) const {
    return ReadDecimal(text.toStdString(), rule_, value()).value;
}

QString DecimalField::textFromValue(double value) const {
    return QString::number(value, 'f', rule_.decimals);
}

void DecimalField::afterTaking() {
    if (verdictPending_) {
        verdictPending_ = false;
        sign_.show(pendingNote_);
    } else {
        sign_.clear();
    }
}

}  // namespace kavox::setup
