/*
 * Forwards the command line to the application's entry point.
 */
#include "app/run.hpp"

int main(int argc, char** argv)
{
    return quillbird::app::app_main(argc, argv);
}
