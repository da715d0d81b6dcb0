// brelk-admin: the sysop's shell tool for the BBS list; everything is in src/admin.
#include <iostream>

#include "admin/admin_cli.h"

int main(int argc, char** argv) { return brelk::admin::RunAdmin(argc, argv, std::cout, std::cerr); }
