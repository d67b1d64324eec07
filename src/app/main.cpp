/*
 * Hands the arguments to QuillfernApp::main and returns its exit code.
 */
#include "app/QuillfernApp.h"

int main(int argc, char** argv)
{
    return quillfern::QuillfernApp::main(argc, argv);
}
