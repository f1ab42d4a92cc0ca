// TMainForm: construction and the start-up sequence.
#include "mainform.h"

#include <QWidget>

namespace kavox::server {

namespace {
constexpr char kVersionText[] = "r.05.12.2019";
}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setCentralWidget(new QWidget(this));
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
    startup_.VersionText = kVersionText;
    LangStartStep();  // lang1.ini written when missing, then read (window caption included)
}

}  // namespace kavox::server
