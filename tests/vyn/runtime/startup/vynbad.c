/* Test module "bad": its init entry asks for a function the host does not provide. */
const char* vynDllBadInit(void* host)
{
    (void)host;
    return "bar";
}
