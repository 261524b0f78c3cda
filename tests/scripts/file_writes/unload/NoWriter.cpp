// file-door-file: a writer mark on a file that writes nothing   /* expect: mark */
void Nothing() {}
