// A card reader library that lacks the export "ReadCardInfo".
extern "C" __attribute__((visibility("default"))) int ReadCardVersion()
{
    return 1;
}
