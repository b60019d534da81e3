// STUB perft tool.
int main() { return 0; }
