// Takes the usage lock for the outbox path given as the only argument, says "locked" on its
// standard output, holds the lock until its standard input ends, then releases it and exits.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "usage_stats/usage_lock.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: lq_usage_lock_holder <outbox path>\n";
    return 2;
  }
  try {
    const auto lock = lq::usage::acquire_usage_lock(argv[1]);
    std::cout << "locked" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
