// A real shared library that offers no plugin classes.
extern "C" int notAPluginModule()
{
    return 42;
}
