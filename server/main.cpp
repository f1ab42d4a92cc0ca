// wardcore: the server of the monitoring complex.
#include "server/ui/application.h"

int main(int argc, char** argv) { return kavox::server::RunWardcore(argc, argv); }
