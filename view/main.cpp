// wardview: the graphical module of the monitoring complex.
#include "view/host/hostapp.h"

int main(int argc, char** argv) {
    return kavox::view::RunWardview(argc, argv);
}
