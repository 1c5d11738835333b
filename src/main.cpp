#include "shell/app.h"

int main(int argc, char** argv) {
  return lq::shell::run(argc, argv);
}
