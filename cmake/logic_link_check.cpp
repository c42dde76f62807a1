// Linked with every object of the logic library and none of the views: the
// link fails when logic code calls into widget code.
int main() { return 0; }
