// Addresses that are settings of the build rather than of the service.
export const chatInvite = import.meta.env.VITE_CHAT_INVITE || 'https://discord.example/veskaroth';
export const emberlithProject = import.meta.env.VITE_EMBERLITH_PROJECT || 'https://emberlith.example';
