// program-door-file: a launcher mark on a file that starts nothing   /* expect: mark */
void Nothing() {}
